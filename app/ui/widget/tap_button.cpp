/*
 * Adds the app's button behaviour to QAbstractButton: keyboard-only focus with a ring, a role for
 * assistive technology, a check set only by the owner, and a mode where a double-click counts as
 * one press. The ring's state lives in _focus, whose calls return whether a repaint is needed.
 * Focus, key and mouse events report to _focus first, then go on to the base class unless a press
 * is swallowed.
 */
#include "ui/widget/tap_button.h"

#include <QFocusEvent>
#include <QMouseEvent>

#include "ui/widget/tap_button_accessible.h"

namespace tolvex {

TapButton::TapButton(QWidget* parent) : QAbstractButton(parent) {
    describeTapButtonsToAssistiveTechnology();
    // Tab only: a mouse click does not move the keyboard focus to the button.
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
    // Checkable so assistive technology reads its checked state; nextCheckState keeps clicks from
    // toggling it.
    setCheckable(true);
}

void TapButton::setDoubleClickIsOneTap() {
    _doubleClickIsOneTap = true;
}

void TapButton::nextCheckState() {
    // QAbstractButton calls this on a click of a checkable button; skipped, the click only emits
    // clicked().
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
    // _focus hears of a key first, then the focus is taken.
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
    if (_doubleClickIsOneTap) {
        const ButtonPress press = ButtonPress::of(*event);
        // Every press is recorded, so in a triple click the third continues the second and is
        // swallowed as well.
        _restOfTap = _lastPress && press.continuesClick(*_lastPress);
        _lastPress = press;
        if (_restOfTap) {
            // Never down, so its release clicks nothing either.
            event->accept();
            return;
        }
    }
    QAbstractButton::mousePressEvent(event);
}

// Qt sends it right after the second press of a double-click; left unaccepted it would reach
// what lies under the button.
void TapButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // Swallowed only after a swallowed press; otherwise the base class handles it.
    if (_restOfTap) {
        event->accept();
        return;
    }
    QAbstractButton::mouseDoubleClickEvent(event);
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
