/*
 * Maps QString::isRightToLeft onto a Qt layout direction.
 */
#include "ui/widget/text_direction.h"

namespace tolvex {

Qt::LayoutDirection textDirection(const QString& text) {
    return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

}  // namespace tolvex
