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
    if (isNull() || target.isEmpty()) {
        return;
    }
    const QImage& image = _imageAt(asset_picture_::devicePixels(painter, target));
    if (image.isNull()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

const QImage& AssetPicture::_imageAt(QSize pixels) const {
    // A bitmap drawn as large as it is or larger is kept as it is and the painter scales it up.
    if (!_vector && (pixels.width() >= _pixels.width() || pixels.height() >= _pixels.height())) {
        pixels = _pixels;
    }
    pixels = pixels.expandedTo(QSize(1, 1));
    if (_shownAt == pixels) {
        return _shown;  // null when the file could not be decoded
    }
    _shownAt = pixels;
    _shown = _vector ? _rendered(pixels) : _decoded(pixels);
    return _shown;
}

QImage AssetPicture::_rendered(QSize pixels) const {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    _vector->render(&painter, QRectF(QPointF(), QSizeF(pixels)));
    return image;
}

QImage AssetPicture::_decoded(QSize pixels) const {
    QImage decoded = QImageReader(_path).read();
    if (decoded.isNull() || decoded.size() == pixels) {
        return decoded;
    }
    return decoded.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace tolvex
