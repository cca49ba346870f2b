#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include "ui/nav/route_stack.h"
#include "ui/pages/page.h"

namespace tolvex {

// A tab of the main window with a stack of routes of its own, starting on "/". The navigator
// builds each page of its table and follows it: the page's backRequested() pops the stack, its
// openRequested() pushes the route it names. A page-specific request (a form that hands its
// result on) is connected by the navigator that knows both ends, in that route's factory.
class TabNavigator : public QWidget {
    Q_OBJECT

public:
    RouteStack& routes() const { return *_routes; }

protected:
    TabNavigator(const QString& objectName, QWidget* parent);

    // Builds the stack on its route "/"; called once, from the derived navigator's constructor,
    // where its factories may use its members.
    RouteStack* setRoutes(RouteStack::RouteTable table);

    // `page`, with its requests answered by this navigator's stack.
    template <typename P>
    P* follow(P* page) {
        connectRequests(page);
        return page;
    }
    // A table entry whose page `make` builds from the push's arguments, followed.
    template <typename Make>
    RouteStack::PageFactory followed(Make make) {
        return [this, make](const QVariantMap& arguments) -> QWidget* {
            return follow(make(arguments));
        };
    }

private:
    void connectRequests(Page* page);

    RouteStack* _routes = nullptr;
};

}  // namespace tolvex
