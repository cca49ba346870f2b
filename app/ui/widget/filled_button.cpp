/*
 * Paints a TapButton as a filled rounded rectangle with centred text. Its size and colours come
 * from a ButtonLook, which is applied at construction and again whenever it is replaced.
 */
#include "ui/widget/filled_button.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace tolvex {
namespace filled_button_ {
namespace {

// Room between the text and the button's ends.
constexpr int kHorizontalPadding = 16;

}  // namespace
}  // namespace filled_button_

FilledButton::FilledButton(const QString& text, ButtonLook look, QWidget* parent)
    : TapButton(parent), _look(std::move(look)) {
    setText(text);
    applyLook();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FilledButton::setLook(ButtonLook look) {
    _look = std::move(look);
    applyLook();
}

void FilledButton::applyLook() {
    _look.text.applyTo(this);
    // The height is fixed from the look, so a layout never stretches it vertically; both size
    // hints report that same height.
    setFixedHeight(_look.height);
    updateGeometry();
    update();
}

QSize FilledButton::sizeHint() const {
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    // With 16 pixels of padding on each side: text 60 wide with a minimum of 120 gives 120, and
    // text 100 wide gives 132.
    return {std::max(_look.minimumWidth, textWidth + 2 * filled_button_::kHorizontalPadding),
            _look.height};
}

QSize FilledButton::minimumSizeHint() const {
    return {_look.minimumWidth, _look.height};
}

void FilledButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = QColor::fromRgba(_look.fill);
    if (isDown()) {
        // darker(115) divides the brightness by 1.15, which gives a slight shade while the button
        // is held.
        fill = fill.darker(115);
    }
    if (!isEnabled()) {
        // The opacity applies to the fill, the text and the focus ring alike.
        painter.setOpacity(0.38);
    }
    const QRectF area = rect();
    // The radius is capped at half the height, so a large cornerRadius gives a pill shape: height
    // 40 gives radius 20.
    const double radius = std::min(_look.cornerRadius, area.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(area, radius, radius);
    painter.fillPath(shape, fill);
    painter.setFont(font());
    painter.setPen(_look.text.color());
    // The text area keeps the padding clear at both ends, matching the width that sizeHint asks
    // for.
    painter.drawText(area.adjusted(filled_button_::kHorizontalPadding, 0,
                                   -filled_button_::kHorizontalPadding, 0),
                     Qt::AlignCenter | Qt::TextSingleLine, text());
    paintFocusRingOnFill(painter, area, radius);
}

}  // namespace tolvex
