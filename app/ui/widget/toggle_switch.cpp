/*
 * Draws a checkable TapButton of fixed size as a switch: a pill-shaped track coloured by the
 * checked state, a round knob inset from the edges, then the shared focus ring.
 */
#include "ui/widget/toggle_switch.h"

#include <QPainter>

#include "ui/style/colors.h"

namespace tolvex {
namespace toggle_switch_ {
namespace {

constexpr QSize kSize{44, 24};
constexpr int kKnobInset = 2;

}  // namespace
}  // namespace toggle_switch_

ToggleSwitch::ToggleSwitch(QWidget* parent) : TapButton(parent) {
    setCheckable(true);
    setFixedSize(toggle_switch_::kSize);
}

QSize ToggleSwitch::sizeHint() const {
    return toggle_switch_::kSize;
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    // Half the height as the corner radius makes both ends full semicircles; 24 high gives 12.
    const double radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(isChecked() ? colors::kAccent : colors::kInactive));
    painter.drawRoundedRect(track, radius, radius);
    // The knob's diameter is the height less both insets: 24 − 2·2 = 20.
    const double knob = track.height() - 2 * toggle_switch_::kKnobInset;
    // The knob sits at the trailing end while on, as the reading direction has it.
    const bool trailing = isChecked() != (layoutDirection() == Qt::RightToLeft);
    const double x =
        trailing ? track.width() - toggle_switch_::kKnobInset - knob : toggle_switch_::kKnobInset;
    painter.setBrush(QColor::fromRgba(colors::kOnFill));
    painter.drawEllipse(QRectF(x, toggle_switch_::kKnobInset, knob, knob));
    paintFocusRing(painter, track, radius);
}

}  // namespace tolvex
