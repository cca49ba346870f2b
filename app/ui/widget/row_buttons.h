#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QPointer>

class QAbstractItemView;
class QModelIndex;

namespace tolvex {

class TapButton;

// The button that an item view's delegate paints on each of its rows, as a control of its own:
// a TapButton over it that Tab reaches and assistive technology hears, whose click (a
// person's, Space, or a screen reader's press) is the row's action. The delegate paints the
// look and places the button (its updateEditorGeometry), which draws only its focus ring, so the
// rows look as they did. The view itself is no Tab stop: its rows do nothing else.
//
// A button the focus moves to is scrolled into view. When the rows change while one of them has
// the focus (its row deleted from the keyboard), the focus goes to the button now in that row,
// or the last, or else the control before the list, so a keyboard user is never left nowhere.
//
// Assistive technology sees the view as a list of its rows, each holding its button
// (row_buttons_accessible.h).
class RowButtons : public QObject {
    Q_OBJECT

public:
    struct Rows {
        // The objectName of each button.
        QString objectName;
        // Whether the row has a button.
        std::function<bool(const QModelIndex&)> has;
        // Names the row's button in the interface language.
        std::function<void(TapButton&, const QModelIndex&)> describe;
        // What a click on the row's button does.
        std::function<void(const QModelIndex&)> press;
        // The corner radius of the focus ring, in pixels.
        std::function<double()> ringRadius;
    };

    RowButtons(QAbstractItemView* view, Rows rows);

    // The row buttons over `view`'s rows, or null.
    static RowButtons* of(const QAbstractItemView* view);

    // Names each button again (after a change of language).
    void describeAll();
    // The button of `row`, or null.
    TapButton* button(int row) const;
    // The row whose button `button` is, or -1.
    int rowOf(const QWidget* button) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the focus was among the buttons before a change of the rows.
    struct KeptFocus {
        int row;
        bool ring;
    };

    void beforeChange();
    void rebuild();
    void giveBackFocus(const KeptFocus& kept);

    QAbstractItemView* _view;
    Rows _rows;
    std::vector<QPointer<TapButton>> _buttons;
    std::optional<KeptFocus> _kept;
};

}  // namespace tolvex
