/*
 * Gives assistive technology its own view of a TapButton. A factory installed once with
 * QAccessible builds a TapButtonAccessible when it is asked for TapButton's class name. That
 * interface reads role, name, state and actions from the button each time it is queried. The state
 * decides which action is offered: toggle for a checkable button, press otherwise, and either one
 * runs click(). acts() withholds both from a disabled button or one whose role is static text.
 */
#include "ui/widget/tap_button_accessible.h"

#include "ui/widget/tap_button.h"

namespace tolvex {
namespace tap_button_accessible_ {
namespace {

QAccessibleInterface* tapButtonFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(TapButton::staticMetaObject.className())) {
        // The cast holds because the class name matched just above; any other name gets null, so
        // another factory or Qt's default interface answers.
        return new TapButtonAccessible(static_cast<TapButton*>(object));
    }
    return nullptr;
}

}  // namespace
}  // namespace tap_button_accessible_

TapButtonAccessible::TapButtonAccessible(TapButton* button) : QAccessibleWidget(button) {}

QAccessible::Role TapButtonAccessible::role() const {
    return button()->accessibleRole();
}

QString TapButtonAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Name && button()->accessibleName().isEmpty()) {
        return button()->text();
    }
    return QAccessibleWidget::text(kind);
}

QAccessible::State TapButtonAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.pressed = button()->isDown();
    if (button()->isCheckable()) {
        // A checkable page tab reports selected rather than checked, so it is read as a chosen tab
        // and not as a check box.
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

QStringList TapButtonAccessible::actionNames() const {
    QStringList names = QAccessibleWidget::actionNames();
    if (acts()) {
        names.prepend(state().checkable ? toggleAction() : pressAction());
    }
    return names;
}

void TapButtonAccessible::doAction(const QString& action) {
    if (acts() && (action == pressAction() || action == toggleAction())) {
        button()->click();
        return;
    }
    QAccessibleWidget::doAction(action);
}

TapButton* TapButtonAccessible::button() const {
    return static_cast<TapButton*>(widget());
}

bool TapButtonAccessible::acts() const {
    return button()->isEnabled() && role() != QAccessible::StaticText;
}

void describeTapButtonsToAssistiveTechnology() {
    // A function-local static is initialised once, so later calls do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(tap_button_accessible_::tapButtonFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace tolvex
