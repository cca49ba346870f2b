/*
 * Keeps one focusable button over each row of an item view that wants one, and rebuilds the whole
 * set whenever the model resets, inserts or removes rows, or changes its layout. Before each such
 * change, the slot for the about-to signals records which row's button held the window's focus and
 * parks the focus on the view. After the change, the rebuild makes fresh buttons and hands the
 * focus back to the nearest row, or else to the control before the list. The buttons are held
 * through QPointer, so one the view has deleted reads as null. A click reaches the row by its row
 * number, and a button that gains focus scrolls its row into view.
 */
#include "ui/widget/row_buttons.h"

#include <algorithm>
#include <utility>

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QPainter>

#include "ui/widget/row_buttons_accessible.h"
#include "ui/widget/tap_button.h"

namespace tolvex {
namespace row_buttons_ {
namespace {

// Looks as the delegate paints it under; only the focus ring is its own.
class RowButton final : public TapButton {
public:
    // The radius is asked for at each paint rather than stored, so a change of scale shows on the
    // next repaint.
    RowButton(std::function<double()> ringRadius, QWidget* parent)
        : TapButton(parent), _ringRadius(std::move(ringRadius)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintFocusRing(painter, rect(), _ringRadius());
    }

private:
    std::function<double()> _ringRadius;
};

// StrongFocus and WheelFocus include the TabFocus bit too, so widgets with either policy count as
// Tab stops.
bool takesTab(const QWidget* widget) {
    return widget->isVisible() && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus) != 0;
}

}  // namespace
}  // namespace row_buttons_

RowButtons::RowButtons(QAbstractItemView* view, Rows rows)
    : QObject(view), _view(view), _rows(std::move(rows)) {
    // Clicks on the rows then give the view no focus either.
    view->setFocusPolicy(Qt::NoFocus);
    // After the view's own steps, which it connected when it was given the model: at a reset
    // the view lets go of every button first.
    const QAbstractItemModel* model = view->model();
    // Each about-to signal records the focused button, and each finishing signal rebuilds every
    // button from row 0, so any change costs one rebuild of all rows.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &RowButtons::beforeChange);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &RowButtons::beforeChange);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &RowButtons::beforeChange);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &RowButtons::beforeChange);
    connect(model, &QAbstractItemModel::modelReset, this, &RowButtons::rebuild);
    connect(model, &QAbstractItemModel::rowsInserted, this, &RowButtons::rebuild);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &RowButtons::rebuild);
    connect(model, &QAbstractItemModel::layoutChanged, this, &RowButtons::rebuild);
    describeRowButtonsToAssistiveTechnology(*view);
    // Makes buttons for the rows the model already has, since the signals above cover only later
    // changes.
    rebuild();
}

RowButtons* RowButtons::of(const QAbstractItemView* view) {
    // The constructor parents each RowButtons to its view, so a search of direct children finds
    // the one made for that view.
    return view->findChild<RowButtons*>(QString(), Qt::FindDirectChildrenOnly);
}

void RowButtons::describeAll() {
    // Rows without a button hold null, as do slots whose button is already gone, so both are
    // skipped.
    for (std::size_t row = 0; row < _buttons.size(); ++row) {
        if (TapButton* button = _buttons[row]) {
            _rows.describe(*button, _view->model()->index(static_cast<int>(row), 0));
        }
    }
}

TapButton* RowButtons::button(int row) const {
    return row >= 0 && row < static_cast<int>(_buttons.size()) ? _buttons[std::size_t(row)]
                                                                : nullptr;
}

int RowButtons::rowOf(const QWidget* button) const {
    // Without the null check a null `button` would match the first row that has no button and
    // return that row.
    const auto found =
        std::find_if(_buttons.begin(), _buttons.end(), [button](const QPointer<TapButton>& made) {
            return button != nullptr && made.data() == button;
        });
    return found == _buttons.end() ? -1 : static_cast<int>(found - _buttons.begin());
}

bool RowButtons::eventFilter(QObject* watched, QEvent* event) {
    // Only the row buttons have this filter installed, and any focus reason counts here, a mouse
    // click included.
    if (event->type() == QEvent::FocusIn) {
        for (std::size_t row = 0; row < _buttons.size(); ++row) {
            if (_buttons[row] == watched) {
                _view->scrollTo(_view->model()->index(static_cast<int>(row), 0));
            }
        }
    }
    // False lets the button handle its own focus event as well.
    return false;
}

void RowButtons::beforeChange() {
    // The window's focus, also while another window (an alert) is active.
    const QWidget* focus = _view->window()->focusWidget();
    for (std::size_t row = 0; row < _buttons.size(); ++row) {
        TapButton* button = _buttons[row];
        if (button != nullptr && button == focus) {
            // `ring` records whether the focus came by keyboard, so the restored focus shows a
            // ring only where the old one did.
            _kept = KeptFocus{static_cast<int>(row), button->focusCameByKeyboard()};
            // Held by the view meanwhile: Qt would hand it along the Tab chain as the button
            // goes, into whatever control comes next.
            _view->setFocus(Qt::OtherFocusReason);
            // Only one widget holds the focus, so the first match ends the search.
            return;
        }
    }
}

void RowButtons::rebuild() {
    const QAbstractItemModel* model = _view->model();
    // Old buttons are not deleted here: setIndexWidget deletes the widget it replaces, and a
    // QPointer slot reads null once its button is gone.
    _buttons.assign(std::size_t(model->rowCount()), nullptr);
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (!_rows.has(index)) {
            // Clears any widget the row kept from before, now that the row has no button.
            _view->setIndexWidget(index, nullptr);
            continue;
        }
        // Parented to the viewport, where the view places index widgets; the accessibility factory
        // finds the view from a button through this parent.
        auto* button = new row_buttons_::RowButton(_rows.ringRadius, _view->viewport());
        button->setObjectName(_rows.objectName);
        _rows.describe(*button, index);
        // The lambda captures the row number and looks up a fresh index at click time, which holds
        // because every change of the rows rebuilds all buttons.
        connect(button, &QAbstractButton::clicked, this,
                [this, row] { _rows.press(_view->model()->index(row, 0)); });
        // Lets eventFilter see each button's FocusIn.
        button->installEventFilter(this);
        _view->setIndexWidget(index, button);
        _buttons[std::size_t(row)] = button;
    }
    // exchange clears the kept focus before it is used, so a later rebuild that follows no focused
    // button restores nothing.
    if (const std::optional<KeptFocus> kept = std::exchange(_kept, std::nullopt)) {
        giveBackFocus(*kept);
    }
}

void RowButtons::giveBackFocus(const KeptFocus& kept) {
    // The ring comes along where it showed.
    const auto focusRow = [this, &kept](int row) {
        TapButton* button = this->button(row);
        if (button != nullptr && kept.ring) {
            button->takeKeyboardFocus();
        } else if (button != nullptr) {
            button->setFocus(Qt::OtherFocusReason);
        }
        return button != nullptr;
    };
    // The row itself, those after it, then those before it.
    const int rows = static_cast<int>(_buttons.size());
    // When rows are removed from the end, say 5 rows become 3 while row 4 held the focus, `from`
    // is 2, the new last row; with no rows left, `from` is -1 and both loops do nothing.
    const int from = std::min(kept.row, rows - 1);
    for (int row = from; row < rows; ++row) {
        if (focusRow(row)) {
            return;
        }
    }
    for (int row = from - 1; row >= 0; --row) {
        if (focusRow(row)) {
            return;
        }
    }
    // Walks backward along the focus chain to the first widget Tab could reach, and stops on
    // coming back round to the view, which then keeps the focus.
    for (QWidget* before = _view->previousInFocusChain(); before != _view;
         before = before->previousInFocusChain()) {
        if (row_buttons_::takesTab(before)) {
            // A Backtab reason when the ring showed, so the control that gets the focus treats the
            // move as one made from the keyboard.
            before->setFocus(kept.ring ? Qt::BacktabFocusReason : Qt::OtherFocusReason);
            return;
        }
    }
}

}  // namespace tolvex
