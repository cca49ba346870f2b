/*
 * Paints the widget's whole rectangle as one antialiased rounded shape in a fixed colour, and
 * repaints when the radius changes.
 */
#include "ui/widget/rounded_panel.h"

#include <QPainter>
#include <QPainterPath>

namespace tolvex {

RoundedPanel::RoundedPanel(QRgb fill, double radius, QWidget* parent)
    : QWidget(parent), _fill(fill), _radius(radius) {}

void RoundedPanel::setRadius(double radius) {
    _radius = radius;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect(), _radius, _radius);
    // fromRgba keeps the alpha of the stored value, so a translucent fill lets what lies behind
    // the panel show.
    painter.fillPath(shape, QColor::fromRgba(_fill));
}

}  // namespace tolvex
