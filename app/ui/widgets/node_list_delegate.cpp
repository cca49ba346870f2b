/*
 * Paints each index of a NodeListModel by asking the model whether it is a section header or a
 * node row and handing the painting to that object. One picture cache serves every line. sizeHint
 * gives the full option width and a fixed height for each kind.
 */
#include "ui/widgets/node_list_delegate.h"

#include <QPainter>

#include "ui/widgets/node_list_model.h"

namespace tolvex {
namespace node_list_delegate_ {
namespace {

const NodeListModel* modelOf(const QModelIndex& index) {
    return qobject_cast<const NodeListModel*>(index.model());
}

}  // namespace
}  // namespace node_list_delegate_

void NodeListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const NodeListModel* model = node_list_delegate_::modelOf(index);
    // An index of any other model paints nothing.
    if (!model) {
        return;
    }
    // Saving and restoring keeps the direction and the painters' settings from reaching the next
    // line.
    painter->save();
    painter->setLayoutDirection(option.direction);
    if (model->isHeader(index)) {
        model->headerAt(index).paint(*painter, option.rect, option.direction, _pictures);
    } else {
        model->itemAt(index).paint(*painter, option.rect, option.direction, _pictures);
    }
    painter->restore();
}

QSize NodeListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const NodeListModel* model = node_list_delegate_::modelOf(index);
    // Without the model the row's height is used.
    const bool header = model && model->isHeader(index);
    return {option.rect.width(), header ? NodeSectionHeader::kHeight : NodeListItem::kHeight};
}

}  // namespace tolvex
