#include "ui/widget/asset_picture.h"

#include <algorithm>
#include <cmath>

#include <QFileInfo>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>

namespace tolvex {
namespace asset_picture_ {
namespace {

// Qt takes "name@2x.png" for a picture of twice the density when it decodes it; the size is
// wanted before that, from the header alone.
qreal ratioOfName(const QString& path) {
    const QString base = QFileInfo(path).baseName();
    if (base.size() >= 3 && base.at(base.size() - 3) == u'@' && base.back() == u'x') {
        const char16_t digit = base.at(base.size() - 2).unicode();
        if (digit >= u'2' && digit <= u'9') {
            return digit - u'0';
        }
    }
    return 1;
}

// How many device pixels `target` covers where `painter` draws.
QSize devicePixels(const QPainter& painter, const QRectF& target) {
    const QRectF mapped = painter.combinedTransform().mapRect(target);
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatio() : 1.0;
    return QSize(static_cast<int>(std::ceil(mapped.width() * ratio)),
                 static_cast<int>(std::ceil(mapped.height() * ratio)));
}

}  // namespace
}  // namespace asset_picture_

AssetPicture::AssetPicture(const QString& path) {
    if (path.endsWith(u".svg", Qt::CaseInsensitive)) {
        auto renderer = std::make_unique<QSvgRenderer>(path);
        if (renderer->isValid()) {
            _vector = std::move(renderer);
        }
    } else {
        const QSize pixels = QImageReader(path).size();
        if (pixels.isValid() && !pixels.isEmpty()) {
            _path = path;
            _pixels = pixels;
            _ratio = asset_picture_::ratioOfName(path);
        }
    }
}

AssetPicture::~AssetPicture() = default;
AssetPicture::AssetPicture(AssetPicture&&) noexcept = default;
AssetPicture& AssetPicture::operator=(AssetPicture&&) noexcept = default;

bool AssetPicture::isNull() const {
    return !_vector && _pixels.isEmpty();
}

QSizeF AssetPicture::naturalSize() const {
    if (_vector) {
        return _vector->defaultSize();
    }
    return _pixels.isEmpty() ? QSizeF() : QSizeF(_pixels) / _ratio;
}

void AssetPicture::paint(QPainter& painter, const QRectF& target) const {
    if (_vector) {
        _vector->render(&painter, target);
        return;
    }
    if (_pixels.isEmpty() || target.isEmpty()) {
        return;
    }
    const QImage& bitmap = _bitmapAt(asset_picture_::devicePixels(painter, target));
    if (bitmap.isNull()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, bitmap);
    painter.restore();
}

const QImage& AssetPicture::_bitmapAt(QSize pixels) const {
    // Drawn as large as it is or larger, it is kept as it is and the painter scales it up.
    if (pixels.width() >= _pixels.width() || pixels.height() >= _pixels.height()) {
        pixels = _pixels;
    }
    pixels = pixels.expandedTo(QSize(1, 1));
    if (_shownAt == pixels) {
        return _shown;  // null when the file could not be decoded
    }
    _shownAt = pixels;
    QImage decoded = QImageReader(_path).read();
    if (decoded.isNull() || decoded.size() == pixels) {
        _shown = std::move(decoded);
    } else {
        _shown = decoded.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return _shown;
}

}  // namespace tolvex
