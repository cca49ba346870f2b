#include "ui/widgets/node_list_view.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>

#include "ui/widgets/node_list_delegate.h"
#include "ui/widgets/node_list_model.h"

namespace tolvex {

NodeListView::NodeListView(QWidget* parent)
    : QTreeView(parent), _delegate(new NodeListDelegate(this)) {
    setObjectName(QStringLiteral("nodeList"));
    setItemDelegate(_delegate);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    // Sections open through their expand icon only, never by a double click or a key.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel below draws the background; the lines paint their own.
    viewport()->setAutoFillBackground(false);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    viewport()->setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractItemView::clicked, this, &NodeListView::onClicked);
}

void NodeListView::setNodeModel(NodeListModel* model) {
    _model = model;
    setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this,
            [this] { followExpansion(0, _model->rowCount() - 1); });
    followExpansion(0, model->rowCount() - 1);
}

void NodeListView::setTopCornerRadius(double radius) {
    _cornerRadius = radius;
    viewport()->update();
}

void NodeListView::mouseReleaseEvent(QMouseEvent* event) {
    _releasedAt = event->position().toPoint();
    QTreeView::mouseReleaseEvent(event);
}

void NodeListView::onClicked(const QModelIndex& index) {
    if (!_model || !index.isValid()) {
        return;
    }
    if (_model->isHeader(index) && _model->headerAt(index)
                                       .expandArea(visualRect(index), layoutDirection())
                                       .contains(_releasedAt)) {
        emit expandTapped(index.row());
        return;
    }
    emit lineTapped(index);
}

void NodeListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles) {
    // A line's height follows from its kind, and children change only with a reset, so neither
    // QTreeView's measuring of each changed line again nor the item view's search for each
    // one's rectangle (a walk over every line above it, per line) is needed: with every
    // section open, those took 50 ms of one latency pass. Lines of a closed section are not
    // on screen; any other change repaints the few lines the viewport holds. Assistive
    // technology hears of the change through the item view's own step.
    if (QAccessible::isActive()) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    } else {
        const QModelIndex section = topLeft.parent();
        if (!section.isValid() || isExpanded(section)) {
            viewport()->update();
        }
    }
    if (_model && _model->isHeader(topLeft)) {
        followExpansion(topLeft.row(), bottomRight.row());
    }
}

void NodeListView::followExpansion(int first, int last) {
    for (int row = first; row <= last; ++row) {
        const QModelIndex header = _model->index(row, 0);
        const bool expand = _model->section(row).expand;
        if (isExpanded(header) != expand) {
            setExpanded(header, expand);
        }
    }
}

void NodeListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    if (_cornerRadius <= 0 || option.rect.top() >= _cornerRadius) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // A line scrolled under the panel's rounded top is cut to the same curve.
    QPainterPath panel;
    const QRectF area = viewport()->rect();
    panel.addRoundedRect(area.adjusted(0, 0, 0, _cornerRadius), _cornerRadius, _cornerRadius);
    painter->save();
    painter->setClipPath(panel, Qt::IntersectClip);
    QTreeView::drawRow(painter, option, index);
    painter->restore();
}

}  // namespace tolvex
