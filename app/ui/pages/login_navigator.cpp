/*
 * Builds the login tab: a surface-coloured background and a route table that maps each path to a
 * factory for its page. The waits passed in through Seams reach the forgot-password and QR-code
 * pages.
 */
#include "ui/pages/login_navigator.h"

#include <QPalette>

#include "controller/user_controller.h"
#include "di/service_registry.h"
#include "ui/pages/login_page.h"
#include "ui/pages/qrcode_page.h"
#include "ui/pages/sign_page.h"
#include "ui/style/colors.h"

namespace tolvex {

LoginNavigator::LoginNavigator(QWidget* parent) : LoginNavigator(Seams{}, parent) {}

LoginNavigator::LoginNavigator(Seams seams, QWidget* parent)
    : TabNavigator(QStringLiteral("loginNavigator"), parent) {
    // The fields and the lighter buttons are grey on white.
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, QColor::fromRgba(colors::kSurface));
    setPalette(ground);
    setRoutes(routeTable(seams))->setObjectName(QStringLiteral("loginRoutes"));
}

RouteStack::RouteTable LoginNavigator::routeTable(Seams seams) {
    // Each factory captures its own wait by value and builds a fresh page every time its route
    // opens. Only the sign page reads the route's arguments, which carry the "type".
    return {
        {QStringLiteral("/"), followed([](const QVariantMap&) { return new LoginPage; })},
        {QStringLiteral("/login/sign"),
         followed([](const QVariantMap& arguments) {
             return new SignPage(ServiceRegistry::instance().require<UserController>(), arguments);
         })},
        {QStringLiteral("/forgot"), followed([tick = seams.codeCountdownTick](const QVariantMap&) {
             return new ForgotPage(tick);
         })},
        {QStringLiteral("/login/qrcode"),
         followed([poll = seams.qrPollPeriod](const QVariantMap&) { return new QrcodePage(poll); })},
    };
}

}  // namespace tolvex
