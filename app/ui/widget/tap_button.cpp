#include "ui/widget/tap_button.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "ui/widget/tap_button_accessible.h"

namespace tolvex {
namespace tap_button_ {
namespace {

constexpr double kRingWidth = 2;

// The widget that held the keyboard focus before the change under way: the application says
// whom the focus went to only after the focus events, so during them this is the one before.
struct FocusHolder {
    QPointer<QWidget> widget;
    bool any = false;
};

FocusHolder& focusHolder() {
    static FocusHolder holder;
    return holder;
}

void followFocusHolder() {
    static const bool following = [] {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (app == nullptr) {
            return false;
        }
        QObject::connect(app, &QApplication::focusChanged, app, [](QWidget*, QWidget* now) {
            focusHolder() = {now, now != nullptr};
        });
        return true;
    }();
    (void)following;
}

// Qt hands the focus on as if Tab was pressed when the widget holding it is hidden or deleted
// (a page pushed or popped from the keyboard): the keyboard did not move it there.
bool handedOnFromAWidgetThatWent() {
    const FocusHolder& before = focusHolder();
    return before.any && (before.widget.isNull() || !before.widget->isVisible());
}

// Whether the ring is shown after the focus came in (or went out) for `reason`; none where it
// stays as it was: the focus given back after a dialog, or the window going and coming back.
std::optional<bool> ringAfter(Qt::FocusReason reason, bool focusIn) {
    switch (reason) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
            // Tabbed here, or the user tabbed on.
            return focusIn && !handedOnFromAWidgetThatWent();
        case Qt::ShortcutFocusReason:
            return focusIn ? std::optional<bool>(true) : std::nullopt;
        case Qt::MouseFocusReason:
            return false;
        default:
            return std::nullopt;
    }
}

}  // namespace
}  // namespace tap_button_

void drawFocusRing(QPainter& painter, const QRectF& area, double radius, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The line's outer edge on `area`'s edge, so no part of it is clipped away.
    const double inset = tap_button_::kRingWidth / 2;
    const QRectF line = area.adjusted(inset, inset, -inset, -inset);
    const double corner =
        std::clamp(radius - inset, 0.0, std::min(line.width(), line.height()) / 2);
    painter.setPen(QPen(colour, tap_button_::kRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(line, corner, corner);
    painter.restore();
}

TapButton::TapButton(QWidget* parent) : QAbstractButton(parent) {
    tap_button_::followFocusHolder();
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

void TapButton::focusInEvent(QFocusEvent* event) {
    if (const std::optional<bool> ring = tap_button_::ringAfter(event->reason(), true)) {
        setKeyboardFocus(*ring);
    }
    QAbstractButton::focusInEvent(event);
}

void TapButton::focusOutEvent(QFocusEvent* event) {
    if (const std::optional<bool> ring = tap_button_::ringAfter(event->reason(), false)) {
        setKeyboardFocus(*ring);
    }
    QAbstractButton::focusOutEvent(event);
}

void TapButton::mousePressEvent(QMouseEvent* event) {
    setKeyboardFocus(false);
    QAbstractButton::mousePressEvent(event);
}

void TapButton::keyPressEvent(QKeyEvent* event) {
    setKeyboardFocus(true);
    QAbstractButton::keyPressEvent(event);
}

void TapButton::setKeyboardFocus(bool keyboard) {
    if (_keyboardFocus != keyboard) {
        _keyboardFocus = keyboard;
        update();
    }
}

}  // namespace tolvex
