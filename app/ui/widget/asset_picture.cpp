#include "ui/widget/asset_picture.h"

#include <QPainter>
#include <QSvgRenderer>

namespace tolvex {

AssetPicture::AssetPicture(const QString& path) {
    if (path.endsWith(u".svg", Qt::CaseInsensitive)) {
        auto renderer = std::make_unique<QSvgRenderer>(path);
        if (renderer->isValid()) {
            _vector = std::move(renderer);
        }
    } else {
        _bitmap.load(path);
    }
}

AssetPicture::~AssetPicture() = default;
AssetPicture::AssetPicture(AssetPicture&&) noexcept = default;
AssetPicture& AssetPicture::operator=(AssetPicture&&) noexcept = default;

bool AssetPicture::isNull() const {
    return !_vector && _bitmap.isNull();
}

QSizeF AssetPicture::naturalSize() const {
    if (_vector) {
        return _vector->defaultSize();
    }
    return _bitmap.isNull() ? QSizeF() : _bitmap.deviceIndependentSize();
}

void AssetPicture::paint(QPainter& painter, const QRectF& target) const {
    if (_vector) {
        _vector->render(&painter, target);
    } else if (!_bitmap.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, _bitmap);
        painter.restore();
    }
}

}  // namespace tolvex
