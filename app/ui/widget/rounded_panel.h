#pragma once

#include <QRgb>
#include <QWidget>

namespace tolvex {

// A rectangle with rounded corners in one colour, drawn behind what the widget holds: a
// dialog's card, an input box.
class RoundedPanel : public QWidget {
    Q_OBJECT

public:
    RoundedPanel(QRgb fill, double radius, QWidget* parent = nullptr);

    // For a screen whose scaled sizes changed.
    void setRadius(double radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRgb _fill;
    double _radius;
};

}  // namespace tolvex
