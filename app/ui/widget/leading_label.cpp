/*
 * Sets the label's horizontal alignment from its layout direction, once at construction and again
 * at each later direction change.
 */
#include "ui/widget/leading_label.h"

#include <QEvent>

namespace tolvex {

LeadingLabel::LeadingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    alignToLayout();
}

void LeadingLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) {
        alignToLayout();
    }
    QLabel::changeEvent(event);
}

void LeadingLabel::alignToLayout() {
    const Qt::Alignment side =
        layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    // AlignAbsolute stops Qt from mirroring the chosen side a second time, and the vertical bits
    // of the current alignment are kept.
    setAlignment(side | Qt::AlignAbsolute | (alignment() & Qt::AlignVertical_Mask));
}

}  // namespace tolvex
