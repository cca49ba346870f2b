#pragma once

#include <QStyledItemDelegate>

#include "model/message_data.h"
#include "ui/widget/record_list_model.h"

namespace tolvex {

// The message centre's messages, one row each in the order the user controller holds them.
class MessageListModel : public RecordListModel<MessageItem> {
public:
    enum Role {
        // The display role is the title.
        ContentRole = Qt::UserRole + 1,
        UnreadRole,
    };

    using RecordListModel::RecordListModel;

    void setMessages(std::vector<MessageItem> messages) { resetRecords(std::move(messages)); }

    QVariant data(const QModelIndex& index, int role) const override;
};

// Paints a message as a card: the title on one line, the content on at most two, both cut with
// an ellipsis, and a red dot while the message is unread.
class MessageCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintContent(QPainter& painter, const QStyleOptionViewItem& option, const QRect& box,
                      const QString& content) const;
};

}  // namespace tolvex
