#pragma once

#include <QRgb>
#include <QTimer>
#include <QWidget>

namespace tolvex {

// A circular progress indicator: an arc that turns while the spinner is on screen. Its timer
// runs only while it is visible, so a hidden spinner costs nothing.
class Spinner : public QWidget {
    Q_OBJECT

public:
    Spinner(QRgb color, int diameter, QWidget* parent = nullptr);

    // A full circle in `color` under the turning arc; none unless set.
    void setTrackColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor _color;
    QColor _track;
    QTimer _frames;
    int _angle = 0;
};

}  // namespace tolvex
