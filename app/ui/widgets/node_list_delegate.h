#pragma once

#include <QAbstractItemDelegate>

#include "ui/widgets/node_list_item.h"

namespace tolvex {

// Paints the lines of a NodeListModel: a header as NodeSectionHeader, a row as NodeListItem, in
// the view's writing direction. It keeps the pictures they draw.
class NodeListDelegate : public QAbstractItemDelegate {
    Q_OBJECT

public:
    using QAbstractItemDelegate::QAbstractItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    mutable NodePictures _pictures;
};

}  // namespace tolvex
