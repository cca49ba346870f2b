#pragma once

#include <QColor>
#include <QFont>
#include <QRgb>

class QWidget;

namespace tolvex {

// A text's font and colour, in the three weights the screens use. The size is in pixels, the
// colour an ARGB number. Sizes in design units are scaled by the caller (Scale::u);
// the sizes themselves are the steps of ui/style/type_scale.h.
class MyTextStyle {
public:
    static MyTextStyle regular(QRgb argb, double size);
    static MyTextStyle medium(QRgb argb, double size);
    static MyTextStyle semiBold(QRgb argb, double size);

    MyTextStyle(QFont::Weight weight, QRgb argb, double size);

    const QFont& font() const { return _font; }
    const QColor& color() const { return _color; }

    // Gives the widget this font and draws its text (labels, buttons, inputs) in this colour.
    void applyTo(QWidget* widget) const;

private:
    QFont _font;
    QColor _color;
};

}  // namespace tolvex
