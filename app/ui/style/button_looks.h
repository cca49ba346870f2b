#pragma once

#include <QFont>
#include <QRgb>

#include "ui/style/colors.h"
#include "ui/style/text_style.h"

namespace tolvex {

// What a filled button looks like: its ground, its text, its corners and its height.
struct ButtonLook {
    QRgb fill;
    MyTextStyle text;
    // Clamped to half the height, which draws a pill.
    double cornerRadius;
    int height;
    int minimumWidth = 0;
};

// How big a button is where it stands. On the scaled pages the sizes are design units, on the
// parts drawn at a fixed size (`fixed`) they are pixels; corners follow the same units.
struct ButtonSize {
    double height;
    double textSize;
    double minimumWidth = 0;
    QFont::Weight weight = QFont::Medium;
    bool pill = false;
    bool fixed = false;
};

// The named looks of the app's filled buttons. A screen picks the look by what its button does
// and gives only the size; colours, weights and corners live here.
namespace looks {

// The green action of the pages (share, submit, confirm, refresh a list).
ButtonLook action(const ButtonSize& size);
// The product's green, on the sign-in tab and the QR-code login.
ButtonLook accent(const ButtonSize& size);
// A button on the light grey of the fields, its text in `text`.
ButtonLook quiet(const ButtonSize& size, QRgb text = colors::kText);
// Every upgrade: yellow, with brown text.
ButtonLook premium(const ButtonSize& size);
// The dialogs' pill: 40 high, at least 88 wide, white text at 15 on `fill`.
ButtonLook dialogPill(QRgb fill = colors::kDialogButton);
// The update dialog's confirm button.
ButtonLook update();

}  // namespace looks

}  // namespace tolvex
