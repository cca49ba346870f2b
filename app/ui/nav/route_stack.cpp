/*
 * Keeps _routes (name and page, bottom to top) alongside the QStackedWidget's own widgets, with
 * the PageSwitch choosing which page shows. A push starts a slide. Every push and pop first calls
 * settle, so at most one slide runs and no page is left partway across.
 */
#include "ui/nav/route_stack.h"

#include <utility>

#include <QEasingCurve>

namespace tolvex {
namespace route_stack_ {
namespace {

constexpr int kSlideMs = 300;

}  // namespace
}  // namespace route_stack_

RouteStack::RouteStack(RouteTable routes, const QString& initialRoute, QWidget* parent)
    : QStackedWidget(parent), _table(std::move(routes)) {
    // If the table lacks the route, build throws here, before anything is recorded or added.
    QWidget* page = build(initialRoute, {});
    _routes.push_back({initialRoute, page});
    addWidget(page);
}

QWidget* RouteStack::push(const QString& name, const QVariantMap& arguments) {
    // Built before any change, so a throw from build leaves the stack and a running slide
    // untouched.
    QWidget* page = build(name, arguments);
    settle();
    // Taken before the new page is added, so the slide knows which page to leave in view beneath
    // it.
    QWidget* previous = currentWidget();
    _routes.push_back({name, page});
    addWidget(page);
    _switch.show(page, page);
    slideIn(page, previous);
    return page;
}

bool RouteStack::pop() {
    if (!canPop()) {
        return false;
    }
    settle();
    QWidget* page = _routes.back().page;
    _routes.pop_back();
    _switch.show(_routes.back().page, _routes.back().page);
    // The page leaves the stack and is hidden now, but is deleted later. A page popping itself
    // from its own button's signal is therefore not deleted while that signal runs.
    removeWidget(page);
    page->hide();
    page->deleteLater();
    return true;
}

QString RouteStack::currentRouteName() const {
    // Never empty: the constructor records one route, and pop refuses to remove the last one.
    return _routes.back().name;
}

QWidget* RouteStack::build(const QString& name, const QVariantMap& arguments) {
    const auto factory = _table.find(name);
    if (factory == _table.end()) {
        throw InvalidRouteException(name);
    }
    return factory->second(arguments);
}

void RouteStack::slideIn(QWidget* page, QWidget* previous) {
    // The page below stays in view while the new one moves over it.
    previous->show();
    page->raise();
    _sliding = page;
    _slidOver = previous;
    // Starts just past the trailing edge: for a 400-pixel-wide stack, x = 400 left to right or x =
    // -400 right to left, ending at x = 0.
    const int from = layoutDirection() == Qt::RightToLeft ? -width() : width();
    // Parented on the page, so it goes away with the page. DeleteWhenStopped deletes it when it
    // stops, and the QPointer then reads null.
    _slide = new QPropertyAnimation(page, "pos", page);
    _slide->setDuration(route_stack_::kSlideMs);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    _slide->setStartValue(QPoint(from, 0));
    _slide->setEndValue(QPoint(0, 0));
    // On a normal finish, settle hides the page that was slid over.
    connect(_slide, &QPropertyAnimation::finished, this, &RouteStack::settle);
    _slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// Ends a slide that is still running: the sliding page in place, the one below hidden.
void RouteStack::settle() {
    if (_slide) {
        _slide->stop();
    }
    if (_sliding) {
        _sliding->move(0, 0);
    }
    // After a pop, the page slid over may be the current page again, and it must stay visible.
    if (_slidOver && _slidOver != currentWidget()) {
        _slidOver->hide();
    }
    _sliding = nullptr;
    _slidOver = nullptr;
}

}  // namespace tolvex
