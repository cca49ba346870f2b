/*
 * Paints a checkable round button: an outlined ring when unchecked, and a filled disc with a
 * tinted check icon when checked, with the focus ring drawn in both states.
 */
#include "ui/widget/check_disc.h"

#include <QPainter>

#include "assets/svg_image.h"
#include "ui/style/colors.h"

namespace tolvex {

CheckDisc::CheckDisc(QRgb tickedColour, int diameter, QWidget* parent)
    : TapButton(parent), _tickedColour(tickedColour) {
    // Being checkable makes a click toggle isChecked, which paintEvent reads to choose between the
    // ring and the disc.
    setCheckable(true);
    setFixedSize(diameter, diameter);
}

void CheckDisc::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel so the 1.5-pixel pen and its antialiased edge stay inside the widget; the
    // focus ring uses the full rectangle.
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QRectF whole = rect();
    if (!isChecked()) {
        painter.setPen(QPen(QColor::fromRgba(colors::kInactive), 1.5));
        painter.drawEllipse(area);
        // A radius of half the height makes the focus ring round.
        paintFocusRing(painter, whole, whole.height() / 2);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(_tickedColour));
    painter.drawEllipse(area);
    // The check fills the middle three fifths: for a 20-pixel disc the inset is 4, which leaves a
    // 12 by 12 square.
    const int inset = width() / 5;
    const QRect check = rect().adjusted(inset, inset, -inset, -inset);
    painter.drawImage(check,
                      tintedIcon(QStringLiteral(":/assets/images/ui/check.svg"), check.size(),
                                 devicePixelRatioF(), QColor::fromRgba(colors::kOnFill)));
    paintFocusRing(painter, whole, whole.height() / 2);
}

}  // namespace tolvex
