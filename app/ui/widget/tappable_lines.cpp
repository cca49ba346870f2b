#include "ui/widget/tappable_lines.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

namespace tolvex {

template <typename View>
TappableLines<View>::TappableLines(QWidget* parent) : View(parent) {
    this->setFocusPolicy(Qt::NoFocus);
    // Assistive technology selects a line for its select action (and does nothing at all in a
    // view that selects nothing). Qt selects a tree's line by the line's row among its
    // siblings counted as a row of the whole tree unless items are selected one by one.
    this->setSelectionMode(QAbstractItemView::SingleSelection);
    this->setSelectionBehavior(QAbstractItemView::SelectItems);
}

template <typename View>
void TappableLines<View>::setModel(QAbstractItemModel* model) {
    View::setModel(model);
    if (model == nullptr) {
        return;
    }
    const auto follow = [this] { followLines(); };
    QObject::connect(model, &QAbstractItemModel::modelReset, this, follow);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, this, follow);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, this, follow);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, this, follow);
    followLines();
}

template <typename View>
void TappableLines<View>::followLines() {
    QAbstractItemModel* lines = this->model();
    this->setFocusPolicy(lines != nullptr && lines->rowCount() > 0 ? Qt::TabFocus : Qt::NoFocus);
    if (this->hasFocus() && !this->currentIndex().isValid()) {
        this->setCurrentIndex(startLine());
    }
}

template <typename View>
QModelIndex TappableLines<View>::startLine() const {
    const QModelIndex start = lineToStartAt();
    const QAbstractItemModel* lines = this->model();
    return start.isValid() || lines == nullptr ? start : lines->index(0, 0, this->rootIndex());
}

template <typename View>
void TappableLines<View>::paintLineRing(QPainter& painter, const QRect& line) const {
    drawFocusRing(painter, line, 0);
}

template <typename View>
void TappableLines<View>::focusInEvent(QFocusEvent* event) {
    repaintWhen(_focus.focusIn(event->reason()));
    if (!this->currentIndex().isValid() && event->reason() != Qt::MouseFocusReason) {
        // A line of a closed section has no place on screen to come back to.
        const bool placeShown = _place.isValid() && this->visualRect(_place).isValid();
        this->setCurrentIndex(placeShown ? QModelIndex(_place) : startLine());
    }
    _place = QPersistentModelIndex();
    View::focusInEvent(event);
}

template <typename View>
void TappableLines<View>::focusOutEvent(QFocusEvent* event) {
    repaintWhen(_focus.focusOut(event->reason()));
    // The window or a popup took the focus for a while; it is still this view's.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        putPlaceAside();
    }
    View::focusOutEvent(event);
}

template <typename View>
void TappableLines<View>::mousePressEvent(QMouseEvent* event) {
    repaintWhen(_focus.pressed());
    View::mousePressEvent(event);
    if (!this->hasFocus()) {
        putPlaceAside();
    }
}

template <typename View>
void TappableLines<View>::putPlaceAside() {
    if (this->currentIndex().isValid()) {
        _place = this->currentIndex();
        this->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
}

template <typename View>
void TappableLines<View>::keyPressEvent(QKeyEvent* event) {
    repaintWhen(_focus.keyPressed());
    switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Select:
            // Held down, a key taps once.
            if (!event->isAutoRepeat() && this->currentIndex().isValid()) {
                tapLine(this->currentIndex());
            }
            event->accept();
            return;
        default:
            if (!keyOnLine(event)) {
                View::keyPressEvent(event);
            }
    }
}

template <typename View>
void TappableLines<View>::paintEvent(QPaintEvent* event) {
    View::paintEvent(event);
    const QModelIndex current = this->currentIndex();
    if (focusRingShown() && current.isValid()) {
        QPainter painter(this->viewport());
        paintLineRing(painter, this->visualRect(current));
    }
}

template <typename View>
QItemSelectionModel::SelectionFlags TappableLines<View>::selectionCommand(const QModelIndex&,
                                                                          const QEvent*) const {
    return QItemSelectionModel::NoUpdate;
}

template <typename View>
void TappableLines<View>::selectionChanged(const QItemSelection& selected,
                                           const QItemSelection& deselected) {
    View::selectionChanged(selected, deselected);
    if (selected.isEmpty()) {
        return;
    }
    // By its range: indexes() leaves out a line that is not selectable, as a tapped one need
    // not be.
    const QModelIndex line = selected.constFirst().topLeft();
    // The selection alone: clear() dropped the current line too, with the keyboard's place and
    // its ring, and the next arrow key started again from the top.
    this->selectionModel()->clearSelection();
    tapLine(line);
}

template <typename View>
void TappableLines<View>::repaintWhen(bool changed) {
    if (changed) {
        this->viewport()->update();
    }
}

template class TappableLines<QListView>;
template class TappableLines<QTreeView>;

TapListView::TapListView(QWidget* parent) : TappableLines<QListView>(parent) {
    connect(this, &QAbstractItemView::clicked, this, &TapListView::lineTapped);
}

}  // namespace tolvex
