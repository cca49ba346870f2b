/*
 * Checks a widget's place in the accessibility tree the way a screen reader reaches it.
 * inAccessibleTree climbs from the widget's interface through parent() to the window's and, at
 * each step, asks the parent whether it really lists the step as a child. announcedAs first
 * requires the focus widget to pass that climb, then goes up from it to the nearest dialog or
 * alert. describeAccessible turns any interface, or null, into the text the failure messages use.
 */
#include "support/ui/accessible_tree.h"

#include <QAccessible>
#include <QWidget>

namespace tolvex::test {

::testing::AssertionResult inAccessibleTree(QWidget* widget) {
    QAccessibleInterface* const window = QAccessible::queryAccessibleInterface(widget->window());
    QAccessibleInterface* step = QAccessible::queryAccessibleInterface(widget);
    // The climb ends only at the window's own interface; a null step means some widget on the way
    // gave no interface at all.
    while (step != window) {
        if (step == nullptr) {
            return ::testing::AssertionFailure() << "no interface on the way to the window";
        }
        QAccessibleInterface* parent = step->parent();
        if (parent == nullptr) {
            return ::testing::AssertionFailure()
                   << describeAccessible(step).toStdString() << " has no parent";
        }
        const int index = parent->indexOfChild(step);
        // A negative index means the parent does not list this interface; a different child at
        // that index means a walk down from the parent would reach another interface, not this
        // one.
        if (index < 0 || parent->child(index) != step) {
            return ::testing::AssertionFailure()
                   << describeAccessible(step).toStdString() << " is no child of its parent "
                   << describeAccessible(parent).toStdString();
        }
        step = parent;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult announcedAs(const QWidget& window, QAccessible::Role role,
                                       const QString& name) {
    // The window's own, also while another window is active.
    QWidget* focus = window.window()->focusWidget();
    if (focus == nullptr) {
        return ::testing::AssertionFailure() << "nothing in the window has the focus";
    }
    if (::testing::AssertionResult met = inAccessibleTree(focus); !met) {
        return met;
    }
    QAccessibleInterface* layer = QAccessible::queryAccessibleInterface(focus);
    while (layer != nullptr && layer->role() != QAccessible::Dialog &&
           layer->role() != QAccessible::AlertMessage) {
        // Application is the top of the tree, so reaching it without a dialog or alert makes the
        // layer null, and the failure describes it as "(none)".
        layer = layer->role() == QAccessible::Application ? nullptr : layer->parent();
    }
    if (layer == nullptr || layer->role() != role || layer->text(QAccessible::Name) != name) {
        return ::testing::AssertionFailure()
               << "the focus is in " << describeAccessible(layer).toStdString() << ", not in role "
               << int(role) << " \"" << name.toStdString() << '"';
    }
    return ::testing::AssertionSuccess();
}

QString describeAccessible(const QAccessibleInterface* spoken) {
    if (spoken == nullptr) {
        return QStringLiteral("(none)");
    }
    const QObject* object = spoken->object();
    // The two-string arg fills %2 with the name and %3 with the owner's class and object name, or
    // with nothing when there is no object behind the interface.
    return QStringLiteral("role %1 \"%2\"%3")
        .arg(int(spoken->role()))
        .arg(spoken->text(QAccessible::Name),
             object ? QStringLiteral(" of ") + QLatin1String(object->metaObject()->className()) +
                          u' ' + object->objectName()
                    : QString());
}

}  // namespace tolvex::test
