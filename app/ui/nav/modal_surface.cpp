#include "ui/nav/modal_surface.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QWheelEvent>

#include "ui/widget/keyboard_focus.h"
#include "ui/widget/parent_cover.h"

namespace tolvex {
namespace modal_surface_ {
namespace {

// A layer of the role it declares now, which its owner may set after the interface was made.
class ModalSurfaceAccessible final : public QAccessibleWidget {
public:
    explicit ModalSurfaceAccessible(ModalSurface* surface) : QAccessibleWidget(surface) {}

    QAccessible::Role role() const override {
        return static_cast<const ModalSurface*>(widget())->accessibleRole();
    }
};

// Where the focus goes back to: the widget that had it, or, when that has gone from view
// meanwhile (a sign-out confirmed from the keyboard showed the home page under the loading
// toast), what a person sees in its place: its nearest shown parent, or the page such a parent
// shows, if it is a stack of pages. Left to Qt, nothing held the focus, and Tab started nowhere.
QWidget* shownInPlaceOf(QWidget* had) {
    if (had == nullptr || had->isVisible()) {
        return had;
    }
    for (QWidget* place = had->parentWidget(); place != nullptr; place = place->parentWidget()) {
        if (place->isVisible()) {
            auto* stack = qobject_cast<QStackedWidget*>(place);
            return stack != nullptr && stack->currentWidget() != nullptr ? stack->currentWidget()
                                                                          : place;
        }
    }
    return nullptr;
}

QAccessibleInterface* modalSurfaceFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(ModalSurface::staticMetaObject.className())) {
        return new ModalSurfaceAccessible(static_cast<ModalSurface*>(object));
    }
    return nullptr;
}

}  // namespace
}  // namespace modal_surface_

ModalSurface::ModalSurface(QWidget* parent) : QWidget(parent) {
    static const bool described = [] {
        QAccessible::installFactory(modal_surface_::modalSurfaceFactory);
        return true;
    }();
    (void)described;
    ParentCover::apply(this);
    setFocusPolicy(Qt::StrongFocus);
}

void ModalSurface::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void ModalSurface::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void ModalSurface::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void ModalSurface::wheelEvent(QWheelEvent* event) {
    event->accept();
}

void ModalSurface::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        back();
    }
    event->accept();
}

void ModalSurface::showEvent(QShowEvent*) {
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && !isAncestorOf(focused)) {
        _focusBefore = focused;
    }
    setFocus(Qt::OtherFocusReason);
}

void ModalSurface::hideEvent(QHideEvent*) {
    // A page that came meanwhile may have put the focus where its user goes on (the field it
    // asks for): it stays there.
    QWidget* now = window()->focusWidget();
    if (now != nullptr && now != this && !isAncestorOf(now) && now->isVisible()) {
        return;
    }
    if (QWidget* back = modal_surface_::shownInPlaceOf(_focusBefore)) {
        back->setFocus(Qt::OtherFocusReason);
    }
}

// Tab and Backtab go round the widgets on this layer only: the focus chain runs through the
// whole window, so the next widget outside the layer is skipped.
bool ModalSurface::focusNextPrevChild(bool next) {
    return moveTabFocusWithin(*this, next);
}

}  // namespace tolvex
