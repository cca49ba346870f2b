#include "ui/pages/login_navigator.h"

#include <QPalette>
#include <QVBoxLayout>

#include "ui/pages/login_page.h"
#include "ui/pages/qrcode_page.h"
#include "ui/pages/sign_page.h"
#include "ui/style/colors.h"

namespace tolvex {

LoginNavigator::LoginNavigator(QWidget* parent) : LoginNavigator(Seams{}, parent) {}

LoginNavigator::LoginNavigator(Seams seams, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loginNavigator"));
    // The fields and the lighter buttons are grey on white.
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, QColor::fromRgba(colors::kSurface));
    setPalette(ground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _routes = new RouteStack(routeTable(seams), QStringLiteral("/"), this);
    _routes->setObjectName(QStringLiteral("loginRoutes"));
    layout->addWidget(_routes);
}

RouteStack::RouteTable LoginNavigator::routeTable(Seams seams) {
    return {
        {QStringLiteral("/"), [](const QVariantMap&) { return new LoginPage; }},
        {QStringLiteral("/login/sign"), [](const QVariantMap&) { return new SignPage; }},
        {QStringLiteral("/forgot"),
         [tick = seams.codeCountdownTick](const QVariantMap&) { return new ForgotPage(tick); }},
        {QStringLiteral("/login/qrcode"),
         [poll = seams.qrPollPeriod](const QVariantMap&) { return new QrcodePage(poll); }},
    };
}

}  // namespace tolvex
