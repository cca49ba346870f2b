#pragma once

#include <functional>
#include <map>
#include <vector>

#include <QPointer>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QString>
#include <QVariantMap>

#include "common/named_exception.h"
#include "ui/widget/page_switch.h"

namespace tolvex {

// A route name that the stack's table does not hold. message() is "Invalid route: " and the name.
class InvalidRouteException : public NamedException {
public:
    explicit InvalidRouteException(const QString& name)
        : NamedException(QStringLiteral("InvalidRouteException"),
                         QStringLiteral("Invalid route: ") + name) {}
};

// A tab's own page stack with named routes: a table maps each route name to the factory of its
// page, which is handed the arguments of the push (a page gets them in its constructor, never by
// asking the stack). A pushed page slides in from the trailing
// edge; a popped page is deleted (on the next turn of the loop, so a page may pop itself from
// its own back button), and with it its timers and whatever else it owns.
class RouteStack : public QStackedWidget {
    Q_OBJECT

public:
    using PageFactory = std::function<QWidget*(const QVariantMap& arguments)>;
    using RouteTable = std::map<QString, PageFactory>;

    // Builds the initial route at once. Throws InvalidRouteException when the table lacks it.
    RouteStack(RouteTable routes, const QString& initialRoute, QWidget* parent = nullptr);

    // Builds the named route's page and shows it on top. Throws InvalidRouteException (and
    // changes nothing) when the table lacks the name.
    QWidget* push(const QString& name, const QVariantMap& arguments = {});
    bool canPop() const { return _routes.size() > 1; }
    // Drops the top page and shows the one below; false (and nothing happens) on the first page.
    bool pop();

    QString currentRouteName() const;

private:
    struct Route {
        QString name;
        QWidget* page;
    };

    QWidget* build(const QString& name, const QVariantMap& arguments);
    void slideIn(QWidget* page, QWidget* previous);
    void settle();

    RouteTable _table;
    std::vector<Route> _routes;
    QPointer<QPropertyAnimation> _slide;
    QPointer<QWidget> _sliding;
    QPointer<QWidget> _slidOver;
    PageSwitch _switch{*this};
};

}  // namespace tolvex
