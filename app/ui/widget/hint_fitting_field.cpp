#include "ui/widget/hint_fitting_field.h"

#include <algorithm>

#include <QStyle>
#include <QStyleOptionFrame>

namespace tolvex {
namespace hint_fitting_field_ {
namespace {

// What Qt's field keeps between its contents and its text on each side.
constexpr int kTextMargin = 2;
// Any width wider than the field's frame and padding: what they take does not depend on it.
constexpr int kProbeWidth = 1000;

}  // namespace
}  // namespace hint_fitting_field_

QSize HintFittingField::minimumSizeHint() const {
    const QSize plain = QLineEdit::minimumSizeHint();
    if (placeholderText().isEmpty()) {
        return plain;
    }
    QStyleOptionFrame option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, hint_fitting_field_::kProbeWidth, std::max(height(), plain.height()));
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    const QFontMetrics metrics = fontMetrics();
    // As Qt lays out the hint: inside the contents, less the text margins, its own margin and
    // the overhang of the font's widest glyphs; a pixel more for rounding.
    const int around = option.rect.width() - contents.width() + margins.left() + margins.right() +
                       2 * hint_fitting_field_::kTextMargin +
                       std::max(0, -metrics.minLeftBearing()) +
                       std::max(0, -metrics.minRightBearing()) + 1;
    return {std::max(plain.width(), metrics.horizontalAdvance(placeholderText()) + around),
            plain.height()};
}

}  // namespace tolvex
