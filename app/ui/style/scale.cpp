/*
 * Keeps one app-wide factor, the watched window's width divided by the 980-unit design width, and
 * turns design units into pixels with it. watch installs this object as the window's event filter,
 * so each resize re-measures. A changed factor emits changed, which followScale connects each
 * owner's apply to after running it once.
 */
#include "ui/style/scale.h"

#include <algorithm>
#include <cmath>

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

int Scale::px(double designUnits) {
    const auto pixels = static_cast<int>(std::lround(u(designUnits)));
    // A positive size never rounds to nothing: at factor 0.05, px(8) rounds 0.4 to 0 and returns
    // 1. Zero and negative sizes keep the rounded value.
    return designUnits > 0 ? std::max(1, pixels) : pixels;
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
    // Emits only on a real change, so a resize that keeps the width does not make the screens lay
    // out again.
    if (factor != _factor) {
        _factor = factor;
        emit changed();
    }
}

void followScale(QObject* owner, std::function<void()> apply) {
    apply();
    QObject::connect(&Scale::instance(), &Scale::changed, owner, std::move(apply));
}

}  // namespace tolvex
