#include "ui/style/scale.h"

#include <QEvent>
#include <QWidget>

namespace tolvex {

Scale& Scale::instance() {
    static Scale scale;
    return scale;
}

double Scale::u(double designUnits) {
    return designUnits * instance()._factor;
}

void Scale::watch(QWidget* window) {
    if (_window) {
        _window->removeEventFilter(this);
    }
    _window = window;
    window->installEventFilter(this);
    measure();
}

void Scale::resetForTesting() {
    Scale& scale = instance();
    if (scale._window) {
        scale._window->removeEventFilter(&scale);
    }
    scale._window = nullptr;
    scale._factor = 1;
}

bool Scale::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && event->type() == QEvent::Resize) {
        measure();
    }
    return QObject::eventFilter(watched, event);
}

void Scale::measure() {
    const double factor = _window->width() / kDesignWidth;
    if (factor != _factor) {
        _factor = factor;
        emit changed();
    }
}

}  // namespace tolvex
