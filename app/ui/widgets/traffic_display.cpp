/*
 * Draws two rows of icon, label and speed, laid from the widget's end edge, and sizes itself from
 * the font metrics of one text style. setSample and setLabels store values and schedule a repaint,
 * asking for a new layout only when the needed width may have changed. sizeHint, speedRoom and
 * paintEvent all measure with the font from textStyle(), so the hinted size and the drawing agree.
 */
#include "ui/widgets/traffic_display.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "ui/style/colors.h"
#include "ui/style/scale.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/shown_as_accessible.h"

namespace tolvex {
namespace traffic_display_ {
namespace {

// In design units.
constexpr double kIconWidth = 30;
constexpr double kRowGap = 15;
constexpr double kPartGap = 6;

// The widest speed the view keeps room for.
const QString kWidestSpeed = QStringLiteral("8888.8mb/s");

MyTextStyle textStyle() {
    return MyTextStyle::regular(colors::kText, Scale::u(type::kBody));
}

}  // namespace
}  // namespace traffic_display_

TrafficDisplay::TrafficDisplay(QWidget* parent)
    : QWidget(parent),
      _uploadIcon(QStringLiteral(":/assets/images/icon_limit_up@2x.png")),
      _downloadIcon(QStringLiteral(":/assets/images/icon_limit_down@2x.png")) {
    setObjectName(QStringLiteral("trafficDisplay"));
    // Fixed both ways, so a layout gives the view its sizeHint() and never stretches it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Read as it is when asked: an event for every sample would be a word every second.
    showAsAccessible(staticMetaObject, QAccessible::StaticText, [](const QWidget& display) {
        return static_cast<const TrafficDisplay&>(display).spokenText();
    });
    // The icon, the gaps and the font are in scaled units, so a scale change alters sizeHint();
    // the new geometry is announced and the view repainted.
    followScale(this, [this] {
        updateGeometry();
        update();
    });
}

// Always one decimal, rounded by QString::number, with no space before the unit: 12.34 and "kb/s"
// give "12.3kb/s".
QString TrafficDisplay::speedText(double value, const QString& unit) {
    return QString::number(value, 'f', 1) + unit;
}

QString TrafficDisplay::spokenText() const {
    return _uploadLabel + u' ' + uploadText() + u'\n' + _downloadLabel + u' ' + downloadText();
}

// An identical sample does nothing. The speed room is compared before and after the change: a
// speed wider than the reserved "8888.8mb/s" widens the hint, while a narrower one only repaints
// and leaves the layout as it is.
void TrafficDisplay::setSample(const Traffic& sample) {
    if (sample == _sample) {
        return;
    }
    const double before = speedRoom();
    _sample = sample;
    if (speedRoom() > before) {
        updateGeometry();
    }
    update();
}

void TrafficDisplay::setLabels(const QString& upload, const QString& download) {
    _uploadLabel = upload;
    _downloadLabel = download;
    updateGeometry();
    update();
}

// A row is as tall as the icon or the font's line height, whichever is larger, so neither one is
// clipped.
double TrafficDisplay::rowHeight() const {
    return std::max(Scale::u(traffic_display_::kIconWidth),
                    QFontMetricsF(traffic_display_::textStyle().font()).height());
}

// Never narrower than kWidestSpeed; a current speed wider than that widens it.
double TrafficDisplay::speedRoom() const {
    const QFontMetricsF metrics(traffic_display_::textStyle().font());
    return std::max({metrics.horizontalAdvance(traffic_display_::kWidestSpeed),
                     metrics.horizontalAdvance(uploadText()),
                     metrics.horizontalAdvance(downloadText())});
}

// The width is the icon, two gaps, the wider of the two labels and the speed room. The height is
// two rows plus the row gap. Both are rounded up to whole pixels.
QSize TrafficDisplay::sizeHint() const {
    const QFontMetricsF metrics(traffic_display_::textStyle().font());
    const double labels = std::max(metrics.horizontalAdvance(_uploadLabel),
                                   metrics.horizontalAdvance(_downloadLabel));
    const double width = Scale::u(traffic_display_::kIconWidth) +
                         2 * Scale::u(traffic_display_::kPartGap) + labels + speedRoom();
    const double height = 2 * rowHeight() + Scale::u(traffic_display_::kRowGap);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void TrafficDisplay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setLayoutDirection(layoutDirection());
    const MyTextStyle style = traffic_display_::textStyle();
    const QFontMetricsF metrics(style.font());
    painter.setFont(style.font());
    painter.setPen(style.color());
    const bool leftToRight = layoutDirection() == Qt::LeftToRight;
    // Each box is sized to its text, so the alignment decides little more than where the spare
    // pixel falls. AlignAbsolute keeps Left and Right from being flipped a second time by the
    // painter's direction.
    const Qt::Alignment alignment =
        Qt::AlignAbsolute | Qt::AlignVCenter | (leftToRight ? Qt::AlignLeft : Qt::AlignRight);
    // Places a part `width` wide that ends `fromEnd` before the view's end.
    const auto place = [&](double fromEnd, double width, double top, double height) {
        // Left to right, parts are placed leftward from the right edge; right to left, fromEnd
        // counts from the left edge, so the row mirrors. For a 200-wide view and a 50-wide speed,
        // x is 150 left to right and 0 right to left.
        const double x = leftToRight ? this->width() - fromEnd - width : fromEnd;
        return QRectF(x, top, width, height);
    };
    const double row = rowHeight();
    const double icon = Scale::u(traffic_display_::kIconWidth);
    const double gap = Scale::u(traffic_display_::kPartGap);
    const auto paintRow = [&](double top, const AssetPicture& picture, const QString& label,
                              const QString& speed) {
        double fromEnd = 0;
        // Each text box is its advance plus one pixel, and the next part starts one gap beyond it.
        const double speedWidth = metrics.horizontalAdvance(speed) + 1;
        painter.drawText(place(fromEnd, speedWidth, top, row), alignment, speed);
        fromEnd += speedWidth + gap;
        const double labelWidth = metrics.horizontalAdvance(label) + 1;
        painter.drawText(place(fromEnd, labelWidth, top, row), alignment, label);
        fromEnd += labelWidth + gap;
        // The icon is centred vertically in its row: with a row 40 high and an icon 30 high, it
        // starts 5 below the row's top.
        picture.paint(painter, place(fromEnd, icon, top + (row - icon) / 2, icon));
    };
    paintRow(0, _uploadIcon, _uploadLabel, uploadText());
    // The download row starts one row height plus the row gap below the upload row.
    paintRow(row + Scale::u(traffic_display_::kRowGap), _downloadIcon, _downloadLabel,
             downloadText());
}

}  // namespace tolvex
