#pragma once

#include <QRect>
#include <QString>

class QPainter;
class QStyleOptionViewItem;

namespace tolvex {

class MyTextStyle;

// The cards of the device and message lists, painted by their delegates. Sizes follow the
// screen scaler; every rectangle is worked out for left-to-right text and mirrored for
// right-to-left.

// The item's card: its rectangle less the gap between cards and the list's side margins.
QRect cardRect(const QStyleOptionViewItem& option);
void paintCard(QPainter& painter, const QRect& card);

// `box` (laid out for left-to-right text) on the side it belongs to in `option`'s direction.
QRect placed(const QStyleOptionViewItem& option, const QRect& card, const QRect& box);

// One line of text in `box`, at its leading edge, cut with an ellipsis when it is too long. The
// texts come from outside (messages, device names): each is laid out in its own direction.
void paintLine(QPainter& painter, const QStyleOptionViewItem& option, const QRect& box,
               const QString& text, const MyTextStyle& style);

}  // namespace tolvex
