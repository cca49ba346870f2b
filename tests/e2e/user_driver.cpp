#include "e2e/user_driver.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

#include "support/test_support.h"
#include "ui/nav/route_stack.h"

namespace tolvex::test {
namespace {

// Where a click on `widget` at `at` lands in its top-level window.
std::pair<QWindow*, QPoint> windowPoint(const QWidget* widget, QPoint at) {
    const QWidget* top = widget->window();
    return {top->windowHandle(), widget->mapTo(top, at)};
}

// Every page stack above `widget` has ended its slide: its page on top stands at its place and
// the page it covered is hidden. A click before then lands where the page is passing through.
bool inPlace(const QWidget* widget) {
    for (const QWidget* up = widget; up != nullptr; up = up->parentWidget()) {
        const auto* stack = qobject_cast<const RouteStack*>(up);
        if (stack == nullptr) {
            continue;
        }
        for (int i = 0; i < stack->count(); ++i) {
            if (stack->widget(i) != stack->currentWidget() && stack->widget(i)->isVisible()) {
                return false;
            }
        }
        if (!stack->currentWidget()->pos().isNull()) {
            return false;
        }
    }
    return true;
}

// The window that the platform's tray embeds for the app's icon.
QWidget* trayIconWindow() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->inherits("QSystemTrayIconSys") && top->isVisible()) {
            return top;
        }
    }
    return nullptr;
}

}  // namespace

bool UserDriver::waitFor(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout) {
    return waitUntil(condition, timeout);
}

void UserDriver::click(const QWidget* widget, std::optional<QPoint> at) {
    waitFor([widget] { return inPlace(widget); });
    // Where a pending layout (a field shown or hidden) puts it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const auto [window, point] = windowPoint(widget, at.value_or(widget->rect().center()));
    QTest::mouseClick(window, Qt::LeftButton, {}, point);
}

bool UserDriver::click(const QString& name, std::chrono::milliseconds timeout) {
    QWidget* widget = waitForShown(name, timeout);
    if (widget == nullptr) {
        return false;
    }
    click(widget);
    return true;
}

void UserDriver::type(QLineEdit* field, const QString& text) {
    click(field);
    // The window's focus, whether or not the window system has made the window active.
    waitFor([field] { return field->window()->focusWidget() == field; });
    QTest::keyClicks(field, text);
}

void UserDriver::scrollTo(QWidget* widget) {
    for (QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(widget);
            return;
        }
    }
}

bool UserDriver::pickFromTray(const QString& entry) {
    QWidget* icon = nullptr;
    if (!waitFor([&] { return (icon = trayIconWindow()) != nullptr; })) {
        return false;
    }
    QTest::mouseClick(icon->windowHandle(), Qt::RightButton, {}, icon->rect().center());
    QMenu* menu = nullptr;
    const bool opened = waitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->findChild<QAction*>(entry) != nullptr) {
                menu = qobject_cast<QMenu*>(top);
            }
        }
        return menu != nullptr;
    });
    if (!opened || !QTest::qWaitForWindowExposed(menu->windowHandle())) {
        return false;
    }
    QAction* action = menu->findChild<QAction*>(entry);
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {},
                      menu->actionGeometry(action).center());
    return true;
}

}  // namespace tolvex::test
