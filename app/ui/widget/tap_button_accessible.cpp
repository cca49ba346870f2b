#include "ui/widget/tap_button_accessible.h"

#include <QAccessibleWidget>

#include "ui/widget/tap_button.h"

namespace tolvex {
namespace tap_button_accessible_ {
namespace {

// What a screen reader is told of a TapButton: the role the button declares, its name (the
// text it shows unless it was given one), whether it is checked or, for a page tab, selected.
// It is one control: what its children draw (labels, a mark, a spinner) its name and
// description say, so they are not offered one by one. Its action is a click, as a person's,
// for a check box too: Qt's own toggles the check without a click, and the owners of these
// controls act on clicks and set the mark back from their controller.
class TapButtonAccessible final : public QAccessibleWidget {
public:
    explicit TapButtonAccessible(TapButton* button) : QAccessibleWidget(button) {}

    QAccessible::Role role() const override { return button()->accessibleRole(); }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && button()->accessibleName().isEmpty()) {
            return button()->text();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        if (button()->isCheckable()) {
            if (role() == QAccessible::PageTab) {
                state.selectable = true;
                state.selected = button()->isChecked();
            } else {
                state.checkable = true;
                state.checked = button()->isChecked();
            }
        }
        return state;
    }

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (acts()) {
            names.prepend(state().checkable ? toggleAction() : pressAction());
        }
        return names;
    }

    void doAction(const QString& action) override {
        if (acts() && (action == pressAction() || action == toggleAction())) {
            button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    TapButton* button() const { return static_cast<TapButton*>(widget()); }
    // A line of text that is not tappable now is only read.
    bool acts() const { return button()->isEnabled() && role() != QAccessible::StaticText; }
};

QAccessibleInterface* tapButtonFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(TapButton::staticMetaObject.className())) {
        return new TapButtonAccessible(static_cast<TapButton*>(object));
    }
    return nullptr;
}

}  // namespace
}  // namespace tap_button_accessible_

void describeTapButtonsToAssistiveTechnology() {
    static const bool installed = [] {
        QAccessible::installFactory(tap_button_accessible_::tapButtonFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace tolvex
