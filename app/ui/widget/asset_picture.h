#pragma once

#include <memory>

#include <QImage>
#include <QSize>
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

    // Draws the picture stretched into `target`, from pixels made for the size it is drawn at in
    // device pixels, so that it stays sharp on a screen of twice the density and a repaint
    // costs no more than copying them.
    //
    // The pixels are made at the first paint and kept until a paint asks for another size:
    // vector art is rendered at that size; a bitmap is decoded and smooth-scaled to it (never
    // above its own size). The artwork is made for screens of twice the density, so most of it
    // is drawn smaller than it is, and holding the file's pixels would cost megabytes and a
    // smooth scaling at every paint.
    void paint(QPainter& painter, const QRectF& target) const;

private:
    // The picture at `pixels` (a bitmap at most at its own size), made again when that changed.
    const QImage& _imageAt(QSize pixels) const;
    QImage _rendered(QSize pixels) const;
    QImage _decoded(QSize pixels) const;

    QString _path;
    // The bitmap's own size in pixels, read from its header; and its device pixel ratio.
    QSize _pixels;
    qreal _ratio = 1;
    // What the last paint drew, and at which size it was asked for.
    mutable QImage _shown;
    mutable QSize _shownAt;
    std::unique_ptr<QSvgRenderer> _vector;
};

}  // namespace tolvex
