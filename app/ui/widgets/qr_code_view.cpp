/*
 * setCode encodes the text once into a QrPainter and drops the cached picture. paintEvent calls
 * _draw only when the widget's size in device pixels or its pixel ratio no longer matches the
 * cache, and otherwise just draws the cached image.
 */
#include "ui/widgets/qr_code_view.h"

#include <cmath>

#include <QPainter>

#include "common/app_logger.h"
#include "ui/widget/shown_as_accessible.h"

namespace tolvex {

QrCodeView::QrCodeView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qrCodeView"));
    showAsAccessible(staticMetaObject, QAccessible::Graphic);
}

void QrCodeView::setCode(const QString& text, QrErrorCorrection level, QrStyle style) {
    _text = text;
    _background = style.background;
    // Clearing both first means a failed encode leaves no old code behind, and the empty picture
    // forces a redraw.
    _painter.reset();
    _picture = QImage();
    if (!text.isEmpty()) {
        try {
            // A QrCodeError leaves _painter empty, so the view paints the background alone.
            _painter.emplace(QrCode::encode(text, level), std::move(style));
        } catch (const QrCodeError& e) {
            AppLogger::warn(
                QStringLiteral("QR code not shown: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    update();
}

void QrCodeView::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // The size is rounded up, so 101 points at ratio 1.5 gives 152 pixels and no edge is left
    // unpainted.
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)),
                       static_cast<int>(std::ceil(height() * ratio)));
    if (_picture.size() != pixels || _picture.devicePixelRatio() != ratio) {
        _picture = _draw(pixels, ratio);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(), _picture);
}

QImage QrCodeView::_draw(QSize pixels, qreal ratio) const {
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(_background);
    if (_painter) {
        QPainter painter(&picture);
        // The picture carries the ratio, so the painter works in points. A 300 by 200 view gets a
        // 200 square starting at x 50.
        const int side = qMin(width(), height());
        const QRectF square((width() - side) / 2.0, (height() - side) / 2.0, side, side);
        _painter->paint(painter, square);
    }
    return picture;
}

}  // namespace tolvex
