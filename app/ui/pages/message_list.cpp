/*
 * Turns the message centre's records into list rows and paints each row as a card. The model
 * answers the title, content and unread roles from a MessageItem's optional fields, and the
 * delegate reads those roles back through the index. sizeHint and paint take their fonts, padding
 * and gap from the same helpers, so the height measured for a row fits what is drawn in it.
 */
#include "ui/pages/message_list.h"

#include <QFontMetrics>
#include <QPainter>

#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/scale.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/list_cards.h"
#include "ui/widget/text_lines.h"

namespace tolvex {
namespace message_list_ {
namespace {

// Design units.
constexpr double kLineGap = 8;
constexpr double kDotSize = 10;
// This count sets both the content rows reserved in sizeHint and the most lines wrappedLines may
// return in paintContent, so the two stay in step.
constexpr int kContentLines = 2;

MyTextStyle titleStyle() {
    return MyTextStyle::regular(colors::kText, Scale::u(type::kBody));
}

MyTextStyle contentStyle() {
    return MyTextStyle::regular(colors::kCaption, Scale::u(type::kContent));
}

}  // namespace
}  // namespace message_list_

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    // An index with no record behind it yields an empty QVariant for every role.
    const MessageItem* item = recordAt(index);
    if (item == nullptr) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return item->title.value_or(QString());
        case ContentRole:
            return item->content.value_or(QString());
        case UnreadRole:
            // A message with no read flag counts as unread.
            return !item->isRead.value_or(false);
        default:
            return {};
    }
}

QSize MessageCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int padding = Scale::px(metrics::kCardPadding);
    // Padding above and below, one title line, the gap and two content lines: with padding 16,
    // title height 20, gap 8 and line spacing 18 this is 32 + 20 + 8 + 36 = 96.
    const int height = 2 * padding + QFontMetrics(message_list_::titleStyle().font()).height() +
                       Scale::px(message_list_::kLineGap) +
                       message_list_::kContentLines *
                           QFontMetrics(message_list_::contentStyle().font()).lineSpacing();
    // The row is one padding taller than its content, 112 in that example, and takes the view's
    // width.
    return {option.rect.width(), height + Scale::px(metrics::kCardPadding)};
}

void MessageCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // save() and restore() keep the antialiasing, pen and brush set here out of the next row's
    // painting.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect(option);
    paintCard(*painter, card);

    const int padding = Scale::px(metrics::kCardPadding);
    const QRect text = card.adjusted(padding, padding, -padding, -padding);
    const MyTextStyle title = message_list_::titleStyle();
    const int titleHeight = QFontMetrics(title.font()).height();
    paintLine(*painter, option, QRect(text.topLeft(), QSize(text.width(), titleHeight)),
              index.data(Qt::DisplayRole).toString(), title);
    paintContent(*painter, option,
                 text.adjusted(0, titleHeight + Scale::px(message_list_::kLineGap), 0, 0),
                 index.data(MessageListModel::ContentRole).toString());

    if (index.data(MessageListModel::UnreadRole).toBool()) {
        const double dot = Scale::u(message_list_::kDotSize);
        // The dot sits half a padding in from the card's right edge and half a padding down from
        // its top: with card right 300, padding 16 and dot 10 it spans x 282 to 292.
        const QRectF badge(card.right() - padding / 2.0 - dot, card.top() + padding / 2.0, dot,
                           dot);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(colors::kDanger));
        painter->drawEllipse(QRectF(placed(option, card, badge.toAlignedRect())));
    }
    painter->restore();
}

// At most two lines: the first as far as it goes, the second with the rest, cut with an ellipsis.
void MessageCellDelegate::paintContent(QPainter& painter, const QStyleOptionViewItem& option,
                                       const QRect& box, const QString& content) const {
    const MyTextStyle style = message_list_::contentStyle();
    const int lineHeight = QFontMetrics(style.font()).lineSpacing();
    // Line breaks become spaces, so the content is laid out as one run of text across the
    // available lines.
    const QString flat = QString(content).replace(u'\n', u' ');
    const QStringList lines =
        wrappedLines(flat, style.font(), box.width(), message_list_::kContentLines);
    int top = box.top();
    for (const QString& line : lines) {
        paintLine(painter, option, QRect(box.left(), top, box.width(), lineHeight), line, style);
        top += lineHeight;
    }
}

}  // namespace tolvex
