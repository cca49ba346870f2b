#include "ui/widget/tap_button.h"

#include <QFocusEvent>

#include "ui/widget/tap_button_accessible.h"

namespace tolvex {

TapButton::TapButton(QWidget* parent) : QAbstractButton(parent) {
    describeTapButtonsToAssistiveTechnology();
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

QAccessible::Role TapButton::accessibleRole() const {
    if (_accessibleRole) {
        return *_accessibleRole;
    }
    return isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
}

void TapButton::setAccessibleRole(QAccessible::Role role) {
    _accessibleRole = role;
}

void TapButton::setCheckedByOwner() {
    _checkedByOwner = true;
    setCheckable(true);
}

void TapButton::nextCheckState() {
    if (!_checkedByOwner) {
        QAbstractButton::nextCheckState();
    }
}

void TapButton::paintFocusRing(QPainter& painter, const QRectF& area, double radius,
                               const QColor& colour) const {
    if (focusRingShown()) {
        drawFocusRing(painter, area, radius, colour);
    }
}

void TapButton::paintFocusRingOnFill(QPainter& painter, const QRectF& area, double radius) const {
    if (focusRingShown()) {
        drawFocusRingOnFill(painter, area, radius);
    }
}

void TapButton::takeKeyboardFocus() {
    repaintWhen(_focus.keyPressed());
    setFocus(Qt::OtherFocusReason);
}

void TapButton::focusInEvent(QFocusEvent* event) {
    repaintWhen(_focus.focusIn(event->reason()));
    QAbstractButton::focusInEvent(event);
}

void TapButton::focusOutEvent(QFocusEvent* event) {
    repaintWhen(_focus.focusOut(event->reason()));
    QAbstractButton::focusOutEvent(event);
}

void TapButton::mousePressEvent(QMouseEvent* event) {
    repaintWhen(_focus.pressed());
    QAbstractButton::mousePressEvent(event);
}

void TapButton::keyPressEvent(QKeyEvent* event) {
    repaintWhen(_focus.keyPressed());
    QAbstractButton::keyPressEvent(event);
}

void TapButton::repaintWhen(bool changed) {
    if (changed) {
        update();
    }
}

}  // namespace tolvex
