/*
 * Two fixed-size widgets paint an AssetPicture stretched over their whole rectangle, and the
 * button also draws the focus ring. fittingWidth builds a view whose height keeps the picture's
 * aspect ratio at a given width.
 */
#include "ui/widget/image_view.h"

#include <cmath>

#include <QPainter>

namespace tolvex {

ImageView::ImageView(const QString& path, QSize size, QWidget* parent)
    : ImageView(AssetPicture(path), size, parent) {}

ImageView* ImageView::fittingWidth(const QString& path, int width, QWidget* parent) {
    AssetPicture picture(path);
    const QSizeF natural = picture.naturalSize();
    // A 300 by 200 picture at width 150 gives height 100; an unreadable picture gives height 0.
    const int height =
        natural.isEmpty()
            ? 0
            : static_cast<int>(std::lround(width * natural.height() / natural.width()));
    // The picture already read is moved in, so the path is not read a second time.
    return new ImageView(std::move(picture), QSize(width, height), parent);
}

ImageView::ImageView(AssetPicture picture, QSize size, QWidget* parent)
    : QWidget(parent), _picture(std::move(picture)) {
    setFixedSize(size);
}

void ImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    _picture.paint(painter, rect());
}

ImageButton::ImageButton(const QString& path, QSize size, QWidget* parent)
    : TapButton(parent), _picture(path) {
    setFixedSize(size);
}

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    _picture.paint(painter, rect());
    paintFocusRing(painter, rect(), 4);
}

}  // namespace tolvex
