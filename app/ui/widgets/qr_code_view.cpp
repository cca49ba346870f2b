#include "ui/widgets/qr_code_view.h"

#include <QPainter>

#include "common/app_logger.h"

namespace tolvex {

QrCodeView::QrCodeView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qrCodeView"));
}

void QrCodeView::setCode(const QString& text, QrErrorCorrection level, QrStyle style) {
    _text = text;
    _background = style.background;
    _painter.reset();
    if (!text.isEmpty()) {
        try {
            _painter.emplace(QrCode::encode(text, level), std::move(style));
        } catch (const QrCodeError& e) {
            AppLogger::warn(
                QStringLiteral("QR code not shown: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    update();
}

void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), _background);
    if (!_painter) {
        return;
    }
    const int side = qMin(width(), height());
    const QRectF square((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    _painter->paint(painter, square);
}

}  // namespace tolvex
