/*
 * Lays out and paints a list item's card: a rounded fill inset from the item, boxes mirrored
 * within it for right-to-left items, and single elided lines of text.
 */
#include "ui/widget/list_cards.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>

#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/scale.h"
#include "ui/style/text_style.h"
#include "ui/widget/text_direction.h"

namespace tolvex {
namespace list_cards_ {
namespace {

// Design units.
constexpr double kGap = 16;
constexpr double kCornerRadius = 12;

}  // namespace
}  // namespace list_cards_

QRect cardRect(const QStyleOptionViewItem& option) {
    const int side = Scale::px(metrics::kPageMargin);
    const int gap = Scale::px(list_cards_::kGap);
    // Half the gap comes off each item's top and bottom, so two adjacent cards stand a whole gap
    // apart.
    return option.rect.adjusted(side, gap / 2, -side, -gap / 2);
}

void paintCard(QPainter& painter, const QRect& card) {
    QPainterPath shape;
    const double radius = Scale::u(list_cards_::kCornerRadius);
    shape.addRoundedRect(card, radius, radius);
    painter.fillPath(shape, QColor::fromRgba(colors::kRowFill));
}

QRect placed(const QStyleOptionViewItem& option, const QRect& card, const QRect& box) {
    if (option.direction != Qt::RightToLeft) {
        return box;
    }
    QRect mirrored = box;
    // The box is reflected about the card's centre: a card from 10 to 409 and a box from 50 to 100
    // give 319 to 369, 40 pixels in from the right edge as it was from the left.
    mirrored.moveLeft(card.left() + card.right() - box.right());
    return mirrored;
}

void paintLine(QPainter& painter, const QStyleOptionViewItem& option, const QRect& box,
               const QString& text, const MyTextStyle& style) {
    painter.setLayoutDirection(textDirection(text));
    painter.setFont(style.font());
    painter.setPen(style.color());
    const QString shown = QFontMetrics(style.font()).elidedText(text, Qt::ElideRight, box.width());
    // The side comes from the item's direction and is absolute, while the painter's layout
    // direction above follows the text itself.
    const Qt::Alignment side =
        Qt::AlignAbsolute | Qt::AlignVCenter |
        (option.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    painter.drawText(box, int(side | Qt::TextSingleLine), shown);
}

}  // namespace tolvex
