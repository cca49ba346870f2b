#pragma once

#include <QPainterPath>
#include <QTreeView>

#include "ui/widget/tappable_lines.h"

namespace tolvex {

class NodeListDelegate;
class NodeListModel;

// The sectioned node list: the sections of a NodeListModel with, below each expanded one, its
// rows, all painted by NodeListDelegate. Its scroll bar always shows. The view shows a section's
// rows exactly while the section's `expand` is set, so a new node list (all sections new and
// collapsed) shows collapsed. Its top corners are rounded like the panel it lies on.
//
// A tap on a line is reported, not acted on: the page decides. From the keyboard (the lines are
// TappableLines) Space, Return or Enter taps the current line as a click beside the expand icon
// does, and the arrow key towards the line's end opens a section as the icon does (towards its
// start: closes it, or moves from a row to its header); the focus comes in on the selected
// node's line.
class NodeListView : public TappableLines<QTreeView> {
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
    void tapLine(const QModelIndex& line) override { emit lineTapped(line); }
    QModelIndex lineToStartAt() const override;
    void paintLineRing(QPainter& painter, const QRect& line) const override;
    bool keyOnLine(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    void onClicked(const QModelIndex& index);
    // An arrow key towards the current line's end (`towardsEnd`) or start: opens or closes
    // its section as the expand icon does, or moves between a section's header and its rows.
    void moveAcross(bool towardsEnd);
    // The panel's shape in the viewport: what a line scrolled under its rounded top is cut to.
    QPainterPath panelShape() const;
    // Shows or hides the rows of sections `first` to `last` as their `expand` says.
    void followExpansion(int first, int last);

    NodeListModel* _model = nullptr;
    NodeListDelegate* _delegate;
    QPoint _releasedAt;
    double _cornerRadius = 0;
};

}  // namespace tolvex
