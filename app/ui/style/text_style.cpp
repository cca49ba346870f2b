/*
 * Builds a QFont in the app's font families, with a whole pixel size and a weight, pairs it with
 * an ARGB colour, and copies both onto a widget.
 */
#include "ui/style/text_style.h"

#include <algorithm>
#include <cmath>

#include <QPalette>
#include <QWidget>

#include "ui/style/app_fonts.h"

namespace tolvex {

MyTextStyle MyTextStyle::regular(QRgb argb, double size) {
    return MyTextStyle(QFont::Normal, argb, size);
}

MyTextStyle MyTextStyle::medium(QRgb argb, double size) {
    return MyTextStyle(QFont::Medium, argb, size);
}

MyTextStyle MyTextStyle::semiBold(QRgb argb, double size) {
    return MyTextStyle(QFont::DemiBold, argb, size);
}

MyTextStyle::MyTextStyle(QFont::Weight weight, QRgb argb, double size)
    : _color(QColor::fromRgba(argb)) {
    _font.setFamilies(AppFonts::families());
    // A scaled size can fall below one pixel on a tiny window; Qt refuses a pixel size of 0.
    _font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    _font.setWeight(weight);
}

void MyTextStyle::applyTo(QWidget* widget) const {
    widget->setFont(_font);
    QPalette palette = widget->palette();
    // All three text roles get the colour, so it reaches whichever role a label, input or button
    // draws its text from.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(role, _color);
    }
    widget->setPalette(palette);
}

}  // namespace tolvex
