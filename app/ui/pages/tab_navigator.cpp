#include "ui/pages/tab_navigator.h"

#include <QVBoxLayout>

namespace tolvex {

TabNavigator::TabNavigator(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

RouteStack* TabNavigator::setRoutes(RouteStack::RouteTable table) {
    // The initial page is built, and followed, inside the stack's constructor: the answers below
    // read _routes only when a request comes.
    _routes = new RouteStack(std::move(table), QStringLiteral("/"), this);
    layout()->addWidget(_routes);
    return _routes;
}

void TabNavigator::connectRequests(Page* page) {
    connect(page, &Page::backRequested, this, [this] { _routes->pop(); });
    connect(page, &Page::openRequested, this,
            [this](const QString& route, const QVariantMap& arguments) {
                _routes->push(route, arguments);
            });
}

}  // namespace tolvex
