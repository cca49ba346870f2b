#pragma once

#include <memory>

#include <QImage>
#include <QSizeF>
#include <QString>

class QPainter;
class QRectF;
class QSvgRenderer;

namespace tolvex {

// One picture of the artwork, by resource path (":/assets/images/x.png" or ".svg"). A missing or
// unreadable picture has no size and draws nothing: the screens lay out around it.
class AssetPicture {
public:
    explicit AssetPicture(const QString& path);
    ~AssetPicture();
    AssetPicture(AssetPicture&&) noexcept;
    AssetPicture& operator=(AssetPicture&&) noexcept;

    bool isNull() const;
    // The picture's own size in pixels; empty when it is null.
    QSizeF naturalSize() const;

    // Draws the picture stretched into `target`. Vector art is drawn as vectors and bitmaps with
    // smooth scaling, so both stay sharp on a screen of twice the density.
    void paint(QPainter& painter, const QRectF& target) const;

private:
    QImage _bitmap;
    std::unique_ptr<QSvgRenderer> _vector;
};

}  // namespace tolvex
