/*
 * Stands in for the guest sign-in that the backend client's 401 hook starts: construction points
 * the hook at loginGuest and destruction clears it. loginGuest chooses by the stored token,
 * logging in as a guest and then refreshing when none is held, and only refreshing otherwise; each
 * step writes the app state and saves it.
 */
#include "road/user_controller_double.h"

#include "common/app_logger.h"
#include "common/error_text.h"
#include "common/global_data.h"
#include "http/app_api.h"
#include "http/auth_interceptor.h"
#include "model/json_fields.h"

namespace tolvex::test {

UserControllerDouble::UserControllerDouble() {
    AuthInterceptor::setGuestSignIn([this] { return loginGuest(); });
}

UserControllerDouble::~UserControllerDouble() {
    AuthInterceptor::setGuestSignIn({});
}

QCoro::Task<> UserControllerDouble::loginGuest() {
    try {
        // An absent token counts the same as an empty one, because value_or turns absent into
        // empty.
        if (GlobalData::appData().token.value_or(QString()).isEmpty()) {
            co_await _signInAsGuest();
        } else {
            co_await _refreshUser();
        }
    } catch (...) {
        AppLogger::error(QStringLiteral("loginGuest failed"), errorText(std::current_exception()));
    }
}

QCoro::Task<> UserControllerDouble::_signInAsGuest() {
    // Counted before the login request, so an attempt that fails still counts.
    ++_guestSignIns;
    const UserDevice device = GlobalData::appData().userDevice;
    Json body = Json::object();
    body["loginType"] = "guest";
    body["account"] = json::toUtf8(device.uuid.value_or(QString()));
    body["device"] = device.toJson();
    body["referrer"] = json::toUtf8(device.osType.value_or(QString()));
    const UserData user = co_await AppApi::login(std::move(body));
    // The token is saved before the refresh, so it stays even if the refresh fails.
    GlobalData::appData().token = user.token;
    GlobalData::saveAppData();
    co_await _refreshUser();
}

QCoro::Task<> UserControllerDouble::_refreshUser() {
    const UserData user = co_await AppApi::getUserInfo();
    GlobalData::appData().userData = user;
    GlobalData::saveAppData();
}

}  // namespace tolvex::test
