/*
 * Builds the look of each button kind through one helper that takes a fill colour, a text colour
 * and a size. Lengths go through the screen scaler unless the size is marked fixed, in which case
 * its units are used as pixels.
 */
#include "ui/style/button_looks.h"

#include <cmath>

#include "ui/style/metrics.h"
#include "ui/style/scale.h"
#include "ui/style/type_scale.h"

namespace tolvex::looks {
namespace button_looks_ {
namespace {

ButtonLook filled(QRgb fill, QRgb text, const ButtonSize& size) {
    // Scaled lengths stay doubles and pixel counts are ints. For a fixed size, pixels rounds half
    // away from zero, so 36.5 becomes 37.
    const auto length = [&size](double units) { return size.fixed ? units : Scale::u(units); };
    const auto pixels = [&size](double units) {
        return size.fixed ? static_cast<int>(std::lround(units)) : Scale::px(units);
    };
    const int height = pixels(size.height);
    return {.fill = fill,
            .text = MyTextStyle(size.weight, text, length(size.textSize)),
            .cornerRadius = size.pill ? height / 2.0 : length(metrics::kCornerRadius),
            .height = height,
            .minimumWidth = pixels(size.minimumWidth)};
}

}  // namespace
}  // namespace button_looks_

ButtonLook action(const ButtonSize& size) {
    return button_looks_::filled(colors::kActionFill, colors::kOnFill, size);
}

ButtonLook accent(const ButtonSize& size) {
    return button_looks_::filled(colors::kAccent, colors::kOnFill, size);
}

ButtonLook quiet(const ButtonSize& size, QRgb text) {
    return button_looks_::filled(colors::kFieldFill, text, size);
}

ButtonLook premium(const ButtonSize& size) {
    return button_looks_::filled(colors::kPremiumFill, colors::kOnPremium, size);
}

ButtonLook dialogPill(QRgb fill) {
    // Fixed, so it is 40 pixels high and at least 88 wide on every screen scale.
    return button_looks_::filled(fill, colors::kOnFill,
                                 {.height = 40,
                                  .textSize = type::kFixedControl,
                                  .minimumWidth = 88,
                                  .weight = QFont::Normal,
                                  .pill = true,
                                  .fixed = true});
}

ButtonLook update() {
    // Fixed at 36 pixels high, with the small fixed text size.
    ButtonLook look = button_looks_::filled(
        colors::kUpdateAccent, colors::kOnFill,
        {.height = 36, .textSize = type::kFixedSmall, .weight = QFont::Normal, .fixed = true});
    // The one button with corners of 5: the dialog is drawn smaller than the screens.
    look.cornerRadius = 5;
    return look;
}

}  // namespace tolvex::looks
