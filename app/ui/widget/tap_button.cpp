#include "ui/widget/tap_button.h"

#include <algorithm>
#include <optional>

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace tolvex {
namespace {

constexpr double kRingWidth = 2;

// Whether the ring is shown after the focus came in (or went out) for `reason`; none where it
// stays as it was: the focus given back after a dialog, or the window going and coming back.
std::optional<bool> ringAfter(Qt::FocusReason reason, bool focusIn) {
    switch (reason) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
            // Tabbed here, or the user tabbed on.
            return focusIn;
        case Qt::ShortcutFocusReason:
            return focusIn ? std::optional<bool>(true) : std::nullopt;
        case Qt::MouseFocusReason:
            return false;
        default:
            return std::nullopt;
    }
}

}  // namespace

void drawFocusRing(QPainter& painter, const QRectF& area, double radius, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The line's outer edge on `area`'s edge, so no part of it is clipped away.
    const double inset = kRingWidth / 2;
    const QRectF line = area.adjusted(inset, inset, -inset, -inset);
    const double corner =
        std::clamp(radius - inset, 0.0, std::min(line.width(), line.height()) / 2);
    painter.setPen(QPen(colour, kRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(line, corner, corner);
    painter.restore();
}

TapButton::TapButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void TapButton::paintFocusRing(QPainter& painter, const QRectF& area, double radius,
                               const QColor& colour) const {
    if (focusRingShown()) {
        drawFocusRing(painter, area, radius, colour);
    }
}

void TapButton::focusInEvent(QFocusEvent* event) {
    if (const std::optional<bool> ring = ringAfter(event->reason(), true)) {
        setKeyboardFocus(*ring);
    }
    QAbstractButton::focusInEvent(event);
}

void TapButton::focusOutEvent(QFocusEvent* event) {
    if (const std::optional<bool> ring = ringAfter(event->reason(), false)) {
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
