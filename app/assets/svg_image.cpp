/*
 * Rasterises SVG drawings for the screens: renderSvg draws a file or resource into a transparent
 * premultiplied image sized in device pixels, and tintedIcon builds on that result, recolouring it
 * by painting one solid colour only where the drawing has coverage.
 */
#include "assets/svg_image.h"

#include <QPainter>
#include <QSvgRenderer>

namespace tolvex {

QImage renderSvg(const QString& path, QSize logicalSize, qreal devicePixelRatio) {
    QSvgRenderer renderer(path);
    if (!renderer.isValid() || logicalSize.isEmpty()) {
        return {};
    }
    // The buffer is the logical size times the ratio, so 16x16 at 2.0 gives 32x32 pixels;
    // setDevicePixelRatio below makes it lay out as 16x16 again.
    QImage image(logicalSize * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    painter.end();
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QImage tintedIcon(const QString& resource, QSize logicalSize, qreal devicePixelRatio,
                  const QColor& colour) {
    QImage image = renderSvg(resource, logicalSize, devicePixelRatio);
    if (image.isNull()) {
        return image;
    }
    // Keep the drawing's coverage, replace its colour.
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // With the ratio set, deviceIndependentSize is the logical size, which the painter scales back
    // up to cover every pixel.
    painter.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), colour);
    return image;
}

}  // namespace tolvex
