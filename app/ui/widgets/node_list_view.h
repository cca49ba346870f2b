#pragma once

#include <QPainterPath>
#include <QTreeView>

namespace tolvex {

class NodeListDelegate;
class NodeListModel;

// The sectioned node list: the sections of a NodeListModel with, below each expanded one, its
// rows, all painted by NodeListDelegate. Its scroll bar always shows. The view shows a section's
// rows exactly while the section's `expand` is set, so a new node list (all sections new and
// collapsed) shows collapsed. Its top corners are rounded like the panel it lies on.
//
// A tap on a line is reported, not acted on: the page decides.
class NodeListView : public QTreeView {
    Q_OBJECT

public:
    explicit NodeListView(QWidget* parent = nullptr);

    void setNodeModel(NodeListModel* model);
    NodeListModel* nodeModel() const { return _model; }
    void setTopCornerRadius(double radius);

    // The rectangle of the line `index` in the view's viewport.
    QRect lineRect(const QModelIndex& index) const { return visualRect(index); }

signals:
    // A tap on a row, or on a header beside its expand icon.
    void lineTapped(const QModelIndex& index);
    // A tap on the expand icon of section `section`.
    void expandTapped(int section);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    void onClicked(const QModelIndex& index);
    // Shows or hides the rows of sections `first` to `last` as their `expand` says.
    void followExpansion(int first, int last);

    NodeListModel* _model = nullptr;
    NodeListDelegate* _delegate;
    QPoint _releasedAt;
    double _cornerRadius = 0;
};

}  // namespace tolvex
