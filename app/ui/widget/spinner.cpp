#include "ui/widget/spinner.h"

#include <algorithm>

#include <QPainter>

namespace tolvex {
namespace spinner_ {
namespace {

// Sixty frames a second, one turn a second.
constexpr int kFrameMs = 16;
constexpr int kDegreesPerFrame = 6;
// The arc covers three quarters of the circle; Qt counts angles in sixteenths of a degree.
constexpr int kArcSpan = 270 * 16;

}  // namespace
}  // namespace spinner_

Spinner::Spinner(QRgb color, int diameter, QWidget* parent)
    : QWidget(parent), _color(QColor::fromRgba(color)) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _frames.setInterval(spinner_::kFrameMs);
    connect(&_frames, &QTimer::timeout, this, [this] {
        _angle = (_angle + spinner_::kDegreesPerFrame) % 360;
        update();
    });
}

void Spinner::setTrackColor(const QColor& color) {
    _track = color;
    update();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = std::max(2.0, width() / 10.0);
    const QRectF circle = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    if (_track.isValid()) {
        painter.setPen(QPen(_track, stroke));
        painter.drawEllipse(circle);
    }
    painter.setPen(QPen(_color, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(circle, -_angle * 16, spinner_::kArcSpan);
}

void Spinner::showEvent(QShowEvent*) {
    _frames.start();
}

void Spinner::hideEvent(QHideEvent*) {
    _frames.stop();
}

}  // namespace tolvex
