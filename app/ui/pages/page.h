#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>

namespace tolvex {

// The base of every screen that a tab navigator shows. A page never looks for its navigator
// (no walk up its parents, no cast of its parent): it asks, with backRequested() to leave and
// openRequested() for another route of its tab, and the navigator that built it acts on its
// stack (TabNavigator::follow). A route's arguments reach the page's constructor through its
// factory.
class Page : public QWidget {
    Q_OBJECT

public:
    explicit Page(QWidget* parent = nullptr);

signals:
    void backRequested();
    // `route` is a name of the tab's route table; `arguments` go to that route's factory.
    void openRequested(const QString& route, const QVariantMap& arguments);
};

}  // namespace tolvex
