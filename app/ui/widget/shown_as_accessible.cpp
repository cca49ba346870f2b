/*
 * Lets widgets that draw themselves be read by assistive technology as a single item.
 * showAsAccessible installs shownFactory with Qt on its first call, then records the class's role
 * and name function under its class name. When Qt asks the factory about an object, a QWidget
 * whose class is recorded gets a ShownAccessible. That interface reports the recorded role, takes
 * its name from the function when one is set, and has no children.
 */
#include "ui/widget/shown_as_accessible.h"

#include <map>
#include <utility>

#include <QAccessibleWidget>
#include <QWidget>

namespace tolvex {
namespace shown_as_accessible_ {
namespace {

struct Shown {
    QAccessible::Role role;
    std::function<QString(const QWidget&)> name;
};

// By class name, as Qt asks its factories.
std::map<QString, Shown>& shownClasses() {
    // Function-local, so the map exists before the first registration, whatever the order of
    // static initialisation.
    static std::map<QString, Shown> classes;
    return classes;
}

class ShownAccessible final : public QAccessibleWidget {
public:
    ShownAccessible(QWidget* widget, const Shown& shown)
        : QAccessibleWidget(widget, shown.role), _name(shown.name) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && _name) {
            return _name(*widget());
        }
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

private:
    std::function<QString(const QWidget&)> _name;
};

QAccessibleInterface* shownFactory(const QString& className, QObject* object) {
    const auto found = shownClasses().find(className);
    auto* widget = qobject_cast<QWidget*>(object);
    // A null result leaves the object to Qt's other factories and its own defaults.
    if (found == shownClasses().end() || widget == nullptr) {
        return nullptr;
    }
    return new ShownAccessible(widget, found->second);
}

}  // namespace
}  // namespace shown_as_accessible_

void showAsAccessible(const QMetaObject& type, QAccessible::Role role,
                      std::function<QString(const QWidget&)> name) {
    // Initialised only on the first call, so the factory is installed once however many classes
    // register.
    static const bool installed = [] {
        QAccessible::installFactory(shown_as_accessible_::shownFactory);
        return true;
    }();
    (void)installed;
    // try_emplace keeps the first registration: a second call for the same class leaves its role
    // and name as they were.
    shown_as_accessible_::shownClasses().try_emplace(QString::fromLatin1(type.className()),
                                                      shown_as_accessible_::Shown{role, std::move(name)});
}

}  // namespace tolvex
