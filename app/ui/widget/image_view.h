#pragma once

#include <QWidget>

#include "ui/widget/asset_picture.h"
#include "ui/widget/tap_button.h"

namespace tolvex {

// A picture of the artwork at a fixed size, or at a fixed width with the picture's own
// proportions (nothing high while the picture is missing).
class ImageView : public QWidget {
    Q_OBJECT

public:
    ImageView(const QString& path, QSize size, QWidget* parent = nullptr);
    static ImageView* fittingWidth(const QString& path, int width, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ImageView(AssetPicture picture, QSize size, QWidget* parent);

    AssetPicture _picture;
};

// A picture that is pressed like a button (a close mark, a copy icon). Its area takes clicks
// whether or not the picture could be drawn.
class ImageButton : public TapButton {
    Q_OBJECT

public:
    ImageButton(const QString& path, QSize size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AssetPicture _picture;
};

}  // namespace tolvex
