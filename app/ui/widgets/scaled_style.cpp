/*
 * Keeps sizes tied to the Scale singleton, either by reapplying on each change or by converting
 * design units to pixels.
 */
#include "ui/widgets/scaled_style.h"

#include <algorithm>
#include <cmath>

#include <QObject>

#include "ui/style/scale.h"

namespace tolvex {

void followScale(QObject* owner, std::function<void()> apply) {
    apply();
    QObject::connect(&Scale::instance(), &Scale::changed, owner, std::move(apply));
}

int scaledPixels(double designUnits) {
    // A size that rounds to 0 still gives 1 pixel.
    return std::max(1, static_cast<int>(std::lround(Scale::u(designUnits))));
}

}  // namespace tolvex
