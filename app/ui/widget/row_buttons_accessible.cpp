#include "ui/widget/row_buttons_accessible.h"

#include <vector>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include "ui/widget/row_buttons.h"
#include "ui/widget/tap_button.h"
#include "ui/widget/tap_button_accessible.h"

namespace tolvex {
namespace row_buttons_accessible_ {
namespace {

QModelIndex indexOfRow(const QAbstractItemView& view, int row) {
    return view.model() != nullptr ? view.model()->index(row, 0) : QModelIndex();
}

// One row, read as Qt reads a cell (the model's accessible text, else its display text, and its
// accessible description), with the row's button as its one child when it has one.
class RowAccessible final : public QAccessibleInterface {
public:
    RowAccessible(QAbstractItemView* view, int row) : _view(view), _row(row) {}

    bool isValid() const override { return index().isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _view ? _view->window()->windowHandle() : nullptr; }

    QAccessibleInterface* parent() const override {
        return _view ? QAccessible::queryAccessibleInterface(_view.data()) : nullptr;
    }
    int childCount() const override { return button() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        TapButton* shown = button();
        return index == 0 && shown != nullptr ? QAccessible::queryAccessibleInterface(shown)
                                              : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() != nullptr && child->object() == button() ? 0
                                                                                             : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* only = child(0);
        return only != nullptr && only->rect().contains(x, y) ? only : nullptr;
    }

    QString text(QAccessible::Text kind) const override {
        const QModelIndex row = index();
        switch (kind) {
            case QAccessible::Name: {
                const QString spoken = row.data(Qt::AccessibleTextRole).toString();
                return spoken.isEmpty() ? row.data(Qt::DisplayRole).toString() : spoken;
            }
            case QAccessible::Description:
                return row.data(Qt::AccessibleDescriptionRole).toString();
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        const QRect area = _view->visualRect(index());
        return QRect(_view->viewport()->mapToGlobal(area.topLeft()), area.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.invisible = !_view->isVisible();
        state.offscreen = !_view->viewport()->rect().intersects(_view->visualRect(index()));
        return state;
    }

private:
    QModelIndex index() const { return _view ? indexOfRow(*_view, _row) : QModelIndex(); }
    TapButton* button() const {
        const RowButtons* buttons = _view ? RowButtons::of(_view.data()) : nullptr;
        return buttons != nullptr && isValid() ? buttons->button(_row) : nullptr;
    }

    QPointer<QAbstractItemView> _view;
    int _row;
};

// The view: a list of its rows. Each row's interface stays the same for as long as the view
// lives, so what an assistive technology holds of a row keeps reading that row.
class RowListAccessible final : public QAccessibleWidget {
public:
    explicit RowListAccessible(QAbstractItemView* view)
        : QAccessibleWidget(view, QAccessible::List) {}
    ~RowListAccessible() override {
        for (const QAccessible::Id id : _rows) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override {
        const QAbstractItemModel* model = view()->model();
        return model != nullptr ? model->rowCount() : 0;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        while (static_cast<int>(_rows.size()) <= index) {
            _rows.push_back(QAccessible::registerAccessibleInterface(
                new RowAccessible(view(), static_cast<int>(_rows.size()))));
        }
        return QAccessible::accessibleInterface(_rows[std::size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t row = 0; row < _rows.size(); ++row) {
            if (QAccessible::accessibleInterface(_rows[row]) == child) {
                return static_cast<int>(row) < childCount() ? static_cast<int>(row) : -1;
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex row = view()->indexAt(at);
        if (!row.isValid()) {
            return nullptr;
        }
        QAccessibleInterface* line = child(row.row());
        QAccessibleInterface* button = line != nullptr ? line->childAt(x, y) : nullptr;
        return button != nullptr ? button : line;
    }

private:
    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }

    mutable std::vector<QAccessible::Id> _rows;
};

// A row's button: a child of its row rather than of the viewport it is placed on.
class RowButtonAccessible final : public TapButtonAccessible {
public:
    RowButtonAccessible(TapButton* button, QAbstractItemView* view)
        : TapButtonAccessible(button), _view(view) {}

    QAccessibleInterface* parent() const override {
        const RowButtons* buttons = _view ? RowButtons::of(_view.data()) : nullptr;
        const int row = buttons != nullptr ? buttons->rowOf(button()) : -1;
        QAccessibleInterface* list =
            row >= 0 ? QAccessible::queryAccessibleInterface(_view.data()) : nullptr;
        QAccessibleInterface* line = list != nullptr ? list->child(row) : nullptr;
        // One let go of at a change of the rows, until it is deleted.
        return line != nullptr ? line : TapButtonAccessible::parent();
    }

private:
    QPointer<QAbstractItemView> _view;
};

// The item view a widget placed on its viewport lies over, or null.
QAbstractItemView* viewUnder(const QWidget* widget) {
    const QWidget* viewport = widget->parentWidget();
    auto* view =
        viewport != nullptr ? qobject_cast<QAbstractItemView*>(viewport->parentWidget()) : nullptr;
    return view != nullptr && view->viewport() == viewport ? view : nullptr;
}

// By the object rather than its class's name, ahead of the more general factories for a
// class of its hierarchy (Qt's item views, TapButton's).
QAccessibleInterface* rowButtonsFactory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<QAbstractItemView*>(object)) {
        return RowButtons::of(view) != nullptr ? new RowListAccessible(view) : nullptr;
    }
    if (auto* button = qobject_cast<TapButton*>(object)) {
        QAbstractItemView* view = viewUnder(button);
        if (view != nullptr && RowButtons::of(view) != nullptr) {
            return new RowButtonAccessible(button, view);
        }
    }
    return nullptr;
}

}  // namespace
}  // namespace row_buttons_accessible_

void describeRowButtonsToAssistiveTechnology(QAbstractItemView& view) {
    static const bool installed = [] {
        // Factories installed later are asked first.
        describeTapButtonsToAssistiveTechnology();
        QAccessible::installFactory(row_buttons_accessible_::rowButtonsFactory);
        return true;
    }();
    (void)installed;
    // Qt keeps the first interface made for a widget, and assistive technology that is on asks
    // for the view's as soon as the view tells it of a change, before the view has row buttons
    // (the rows' model set while the page is built): that one is Qt's own. It goes; the next
    // question gets the list of rows.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&view);
    if (made != nullptr &&
        dynamic_cast<row_buttons_accessible_::RowListAccessible*>(made) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

}  // namespace tolvex
