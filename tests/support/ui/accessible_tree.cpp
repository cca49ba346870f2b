#include "support/ui/accessible_tree.h"

#include <QAccessible>
#include <QWidget>

namespace tolvex::test {

::testing::AssertionResult inAccessibleTree(QWidget* widget) {
    QAccessibleInterface* const window = QAccessible::queryAccessibleInterface(widget->window());
    QAccessibleInterface* step = QAccessible::queryAccessibleInterface(widget);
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
        if (index < 0 || parent->child(index) != step) {
            return ::testing::AssertionFailure()
                   << describeAccessible(step).toStdString() << " is no child of its parent "
                   << describeAccessible(parent).toStdString();
        }
        step = parent;
    }
    return ::testing::AssertionSuccess();
}

QString describeAccessible(const QAccessibleInterface* spoken) {
    if (spoken == nullptr) {
        return QStringLiteral("(none)");
    }
    const QObject* object = spoken->object();
    return QStringLiteral("role %1 \"%2\"%3")
        .arg(int(spoken->role()))
        .arg(spoken->text(QAccessible::Name),
             object ? QStringLiteral(" of ") + QLatin1String(object->metaObject()->className()) +
                          u' ' + object->objectName()
                    : QString());
}

}  // namespace tolvex::test
