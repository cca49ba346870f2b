#include "ui/nav/modal_surface.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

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
    if (_focusBefore && _focusBefore->isVisible()) {
        _focusBefore->setFocus(Qt::OtherFocusReason);
    }
}

// Tab and Backtab go round the widgets on this layer only: the focus chain runs through the
// whole window, so the next widget outside the layer is skipped.
bool ModalSurface::focusNextPrevChild(bool next) {
    QWidget* start = QApplication::focusWidget();
    if (start == nullptr || (start != this && !isAncestorOf(start))) {
        start = this;
    }
    QWidget* candidate = start;
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        const bool onLayer = candidate == this || isAncestorOf(candidate);
        if (onLayer && candidate->isVisible() && candidate->isEnabled() &&
            (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (candidate != start);
    return true;
}

}  // namespace tolvex
