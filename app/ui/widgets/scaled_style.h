#pragma once

#include <functional>

class QObject;

namespace tolvex {

// Runs `apply` now and again whenever the screen scaler's factor changes, for as long as `owner`
// lives: the way a widget keeps its scaled sizes and fonts current.
void followScale(QObject* owner, std::function<void()> apply);

// `designUnits` of the screen scaler in whole pixels, at least one.
int scaledPixels(double designUnits);

}  // namespace tolvex
