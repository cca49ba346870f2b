#pragma once

#include <QItemSelectionModel>
#include <QListView>
#include <QTreeView>

#include "ui/widget/keyboard_focus.h"

namespace tolvex {

// An item view whose lines are what a person taps: the view is one Tab stop (none while it has
// no lines) and, as for a button, a click does not take the keyboard focus. The arrow keys move
// the current line, which shows the focus ring while KeyboardFocus says so; Space, Return and
// Enter tap it, and so does the select action of assistive technology on any line. What a tap
// does is the subclass's tapLine(); a click stays the view's clicked(), which the subclass
// forwards as it needs (a line may have parts).
//
// Nothing is ever selected: the view's own clicks and keys select nothing, and a line that
// assistive technology selects is taken as a tap and unselected at once.
//
// A current line exists only while the view holds the focus: assistive technology reads the
// current line as focused, and a click (which takes no focus) made the tapped line focused
// whatever held the focus. The keyboard's place is kept meanwhile, and the focus comes back to
// it.
template <typename View>
class TappableLines : public View {
public:
    explicit TappableLines(QWidget* parent = nullptr);

    bool focusRingShown() const { return _focus.shown(); }

    void setModel(QAbstractItemModel* model) override;

protected:
    virtual void tapLine(const QModelIndex& line) = 0;
    // Where the focus starts when it comes in and no line is current; invalid: the first line.
    virtual QModelIndex lineToStartAt() const { return {}; }
    // Draws the ring around `line`, a rectangle of the viewport.
    virtual void paintLineRing(QPainter& painter, const QRect& line) const;
    // A key other than a tap's that the subclass acts on itself; whether it did.
    virtual bool keyOnLine(QKeyEvent*) { return false; }

    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

    void repaintWhen(bool changed);

private:
    // A Tab stop only while there is a line to tap; a new set of lines starts at
    // lineToStartAt() while the focus is here.
    void followLines();
    QModelIndex startLine() const;

    // Where the current line was while the view does not hold the focus.
    void putPlaceAside();

    KeyboardFocus _focus{*this, [this] { this->viewport()->update(); }};
    QPersistentModelIndex _place;
};

extern template class TappableLines<QListView>;
extern template class TappableLines<QTreeView>;

// A flat list of such lines, each tapped as a whole.
class TapListView : public TappableLines<QListView> {
    Q_OBJECT

public:
    explicit TapListView(QWidget* parent = nullptr);

signals:
    // A click on a line, or a tap from the keyboard or assistive technology.
    void lineTapped(const QModelIndex& line);

protected:
    void tapLine(const QModelIndex& line) override { emit lineTapped(line); }
};

}  // namespace tolvex
