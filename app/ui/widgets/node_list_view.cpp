#include "ui/widgets/node_list_view.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/widgets/node_list_delegate.h"
#include "ui/widgets/node_list_model.h"

namespace tolvex {

NodeListView::NodeListView(QWidget* parent)
    : TappableLines<QTreeView>(parent), _delegate(new NodeListDelegate(this)) {
    setObjectName(QStringLiteral("nodeList"));
    setItemDelegate(_delegate);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    // A section opens as its `expand` says, which the page sets for a tap on the expand icon
    // or an arrow key: never by the tree view's own double click or keys.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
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

QModelIndex NodeListView::lineToStartAt() const {
    if (!_model) {
        return {};
    }
    QModelIndex header;
    for (int row = 0; row < _model->rowCount(); ++row) {
        const QModelIndex section = _model->index(row, 0);
        if (isExpanded(section)) {
            for (int node = 0; node < _model->rowCount(section); ++node) {
                const QModelIndex line = _model->index(node, 0, section);
                if (_model->data(line, NodeListModel::SelectedRole).toBool()) {
                    return line;
                }
            }
        }
        if (!header.isValid() && _model->data(section, NodeListModel::SelectedRole).toBool()) {
            header = section;
        }
    }
    return header.isValid() ? header : _model->index(0, 0);
}

bool NodeListView::keyOnLine(QKeyEvent* event) {
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
        return false;
    }
    const Qt::Key towardsEnd = isRightToLeft() ? Qt::Key_Left : Qt::Key_Right;
    moveAcross(event->key() == towardsEnd);
    return true;
}

void NodeListView::moveAcross(bool towardsEnd) {
    const QModelIndex current = currentIndex();
    if (!_model || !current.isValid()) {
        return;
    }
    if (!_model->isHeader(current)) {
        if (!towardsEnd) {
            setCurrentIndex(current.parent());
        }
        return;
    }
    const bool open = isExpanded(current);
    if (towardsEnd && open) {
        setCurrentIndex(_model->index(0, 0, current));
    } else if (towardsEnd != open &&
               _model->data(current, NodeListModel::ExpandableRole).toBool()) {
        // Towards the end a closed section opens, towards the start an open one closes.
        emit expandTapped(current.row());
    }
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
            // The keyboard's line stays in sight.
            if (!expand && currentIndex().parent() == header) {
                setCurrentIndex(header);
            }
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
    painter->save();
    painter->setClipPath(panelShape(), Qt::IntersectClip);
    QTreeView::drawRow(painter, option, index);
    painter->restore();
}

void NodeListView::paintLineRing(QPainter& painter, const QRect& line) const {
    if (_cornerRadius > 0 && line.top() < _cornerRadius) {
        painter.setClipPath(panelShape(), Qt::IntersectClip);
    }
    drawFocusRing(painter, line, 0);
}

QPainterPath NodeListView::panelShape() const {
    QPainterPath panel;
    const QRectF area = viewport()->rect();
    panel.addRoundedRect(area.adjusted(0, 0, 0, _cornerRadius), _cornerRadius, _cornerRadius);
    return panel;
}

}  // namespace tolvex
