#pragma once

#include <chrono>

#include "controller/qrcode_controller.h"
#include "ui/pages/forgot_page.h"
#include "ui/pages/tab_navigator.h"

namespace tolvex {

// The login tab: its own stack of named routes, kept alive with the main window's pages, so the
// page the user was on is still there when the tab shows again.
//
//   "/"             LoginPage
//   "/login/sign"   SignPage, with {"type": "login"} or {"type": "reg"}
//   "/forgot"       ForgotPage
//   "/login/qrcode" QrcodePage
class LoginNavigator : public TabNavigator {
    Q_OBJECT

public:
    // The waits of its pages, the product's unless a test shortens them.
    struct Seams {
        std::chrono::milliseconds codeCountdownTick = ForgotPage::kTick;
        std::chrono::milliseconds qrPollPeriod = QrCodeController::kPollPeriod;
    };

    explicit LoginNavigator(QWidget* parent = nullptr);
    LoginNavigator(Seams seams, QWidget* parent = nullptr);

private:
    RouteStack::RouteTable routeTable(Seams seams);
};

}  // namespace tolvex
