#include "ui/widget/qr_code.h"

#include <algorithm>
#include <memory>

#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <qrencode.h>

namespace tolvex {
namespace qr_code_ {
namespace {

QRecLevel toQrencode(QrErrorCorrection level) {
    switch (level) {
        case QrErrorCorrection::low:
            return QR_ECLEVEL_L;
        case QrErrorCorrection::medium:
            return QR_ECLEVEL_M;
        case QrErrorCorrection::quartile:
            return QR_ECLEVEL_Q;
        case QrErrorCorrection::high:
            return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_H;
}

// Rows of the exported picture painted at a time (see toImage).
constexpr int kStripRows = 64;

struct QrcodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

// One dark module at (x, y) in module units; with `rounded`, each corner whose two
// neighbours beside it are light is a quarter circle of half a module.
void addModule(QPainterPath& path, const QrCode& code, int x, int y, bool rounded) {
    if (!rounded) {
        path.addRect(x, y, 1, 1);
        return;
    }
    const bool up = code.isDark(x, y - 1);
    const bool down = code.isDark(x, y + 1);
    const bool left = code.isDark(x - 1, y);
    const bool right = code.isDark(x + 1, y);
    constexpr double r = 0.5;
    // Clockwise from the top-left corner, each corner either square or an arc.
    path.moveTo(x + ((up || left) ? 0 : r), y);
    if (up || right) {
        path.lineTo(x + 1, y);
    } else {
        path.arcTo(x + 1 - 2 * r, y, 2 * r, 2 * r, 90, -90);
    }
    if (down || right) {
        path.lineTo(x + 1, y + 1);
    } else {
        path.arcTo(x + 1 - 2 * r, y + 1 - 2 * r, 2 * r, 2 * r, 0, -90);
    }
    if (down || left) {
        path.lineTo(x, y + 1);
    } else {
        path.arcTo(x, y + 1 - 2 * r, 2 * r, 2 * r, 270, -90);
    }
    if (up || left) {
        path.lineTo(x, y);
    } else {
        path.arcTo(x, y, 2 * r, 2 * r, 180, -90);
    }
    path.closeSubpath();
}

}  // namespace
}  // namespace qr_code_

QrCode QrCode::encode(const QString& text, QrErrorCorrection level) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty()) {
        throw QrCodeError("a QR code needs a text to encode; this one is empty");
    }
    const std::unique_ptr<QRcode, qr_code_::QrcodeDeleter> encoded(QRcode_encodeData(
        static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()),
        0, qr_code_::toQrencode(level)));
    if (!encoded) {
        throw QrCodeError(
            QStringLiteral("the text (%1 bytes) does not fit a QR code at this error-correction "
                           "level; shorten it or choose a lower level")
                .arg(bytes.size())
                .toStdString());
    }
    const int size = encoded->width;
    std::vector<bool> modules(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < modules.size(); ++i) {
        // The lowest bit of each byte is the module's colour.
        modules[i] = (encoded->data[i] & 1) != 0;
    }
    return QrCode(size, std::move(modules));
}

bool QrCode::isDark(int x, int y) const {
    if (x < 0 || y < 0 || x >= _size || y >= _size) {
        return false;
    }
    return _modules[static_cast<std::size_t>(y) * static_cast<std::size_t>(_size) +
                    static_cast<std::size_t>(x)];
}

void QrPainter::paint(QPainter& painter, const QRectF& square) const {
    const int size = _code.size();
    const double module = square.width() / (size + 2 * _style.quietZone);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(square, _style.background);

    // One path for all modules, so neighbours meet without seams.
    QPainterPath modules;
    modules.setFillRule(Qt::WindingFill);
    const bool rounded = _style.shape == QrModuleShape::rounded;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (_code.isDark(x, y)) {
                qr_code_::addModule(modules, _code, x, y, rounded);
            }
        }
    }
    const QPointF origin = square.topLeft() + QPointF(module, module) * _style.quietZone;
    painter.translate(origin);
    painter.scale(module, module);
    painter.setPen(Qt::NoPen);
    painter.fillPath(modules, _style.foreground);

    if (!_style.centreImage.isNull()) {
        const double side = size * _style.centreFraction;
        const QRectF image((size - side) / 2, (size - side) / 2, side, side);
        painter.fillRect(image.adjusted(-1, -1, 1, 1), _style.background);
        // Kept in proportion, centred in its square.
        const QSizeF fitted =
            QSizeF(_style.centreImage.size()).scaled(image.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(image.center());
        painter.drawImage(target, _style.centreImage);
    }
    painter.restore();
}

QImage QrPainter::toImage(int pixels) const {
    QImage image(pixels, pixels, QImage::Format_RGB32);
    image.fill(_style.background);
    // Painted a strip of rows at a time: on a picture this large Qt's anti-aliasing rasteriser
    // outgrows its working memory and walks the shape again in pieces of its own, which made a
    // 4000-pixel code take three times as long as strips do. Each strip is the same rows of
    // the same shape, so the pixels are those of one paint.
    for (int top = 0; top < pixels; top += qr_code_::kStripRows) {
        const int rows = std::min(qr_code_::kStripRows, pixels - top);
        QImage strip(image.scanLine(top), pixels, rows, image.bytesPerLine(), image.format());
        QPainter painter(&strip);
        painter.translate(0, -top);
        paint(painter, QRectF(0, 0, pixels, pixels));
    }
    return image;
}

}  // namespace tolvex
