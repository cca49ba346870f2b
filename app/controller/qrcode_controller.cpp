#include "controller/qrcode_controller.h"

#include <QPointer>

#include "common/app_logger.h"
#include "common/async.h"
#include "common/error_text.h"
#include "controller/ui_shell.h"
#include "controller/user_controller.h"
#include "di/service_registry.h"
#include "http/app_api.h"
#include "model/json_fields.h"

namespace tolvex {
namespace {

// A text under `key` of the reply; JsonTypeError when it is absent or holds anything else.
QString requiredText(const Json& reply, const char* key) {
    const Json* value = json::field(reply, key);
    if (value == nullptr) {
        throw JsonTypeError(key, "a text", "nothing");
    }
    try {
        return json::textOf(*value);
    } catch (const JsonTypeError& error) {
        throw error.under(key);
    }
}

// Whether the check reply names the user who approved the code: a number other than 0.
bool namesUser(const Json& reply) {
    const Json* user = json::field(reply, "userId");
    return user != nullptr && user->is_number() && json::fittingWholeNumber(*user).value_or(1) != 0;
}

void signInWith(const QString& checkToken) {
    // A dialog open above the main window would hide the home page the sign-in leads to.
    UiShell::instance().popRootIfCan();
    if (auto* user = ServiceRegistry::instance().find<UserController>()) {
        user->loginQrCode(checkToken);
    } else {
        AppLogger::error(QStringLiteral("loginQrCode failed"),
                         QStringLiteral("no user controller in the registry"));
    }
}

}  // namespace

QrCodeController::QrCodeController(std::chrono::milliseconds pollPeriod,
                                   std::shared_ptr<TimerSource> timers)
    : _pollPeriod(pollPeriod), _timers(std::move(timers)) {}

QrCodeController::~QrCodeController() = default;

void QrCodeController::setUrl(QString url) {
    _url = std::move(url);
    emit changed();
}

void QrCodeController::setIsExpired(bool expired) {
    _isExpired = expired;
    emit changed();
}

void QrCodeController::getData() {
    startDetached(_requestCode(), QStringLiteral("getLoginQrCode failed"));
}

QCoro::Task<> QrCodeController::_requestCode() {
    const QPointer<QrCodeController> alive(this);
    QString checkToken;
    QString url;
    bool received = false;
    try {
        const Json reply = co_await AppApi::getLoginQrCode();
        checkToken = requiredText(reply, "checkToken");
        url = requiredText(reply, "url");
        received = true;
    } catch (...) {
        AppLogger::error(QStringLiteral("getLoginQrCode failed"),
                         errorText(std::current_exception()));
    }
    if (!alive) {
        co_return;
    }
    if (!received) {
        setUrl(kErrorUrl);
        co_return;
    }
    _checkToken = checkToken;
    _isExpired = false;
    setUrl(url);
    getCheckToken();
}

void QrCodeController::getCheckToken() {
    _pollWanted = !*_signInStarted;
    _pollTimer.reset();
    _updateTimer();
}

void QrCodeController::setPageVisible(bool visible) {
    _pageVisible = visible;
    _updateTimer();
}

void QrCodeController::onClose() {
    _stopPoll();
}

void QrCodeController::_stopPoll() {
    _pollWanted = false;
    _updateTimer();
}

void QrCodeController::_updateTimer() {
    const bool run = _pollWanted && _pageVisible;
    if (run && !isPolling()) {
        // Owned by the controller: a dropped timer never fires, so `this` outlives every tick.
        _pollTimer = _timers->periodic(_pollPeriod, [this] {
            startDetached(_check(_checkToken, _signInStarted),
                          QStringLiteral("checkLoginQrCode failed"));
        });
    } else if (!run) {
        _pollTimer.reset();
    }
}

QCoro::Task<> QrCodeController::_check(QString checkToken, std::shared_ptr<bool> signInStarted) {
    const QPointer<QrCodeController> alive(this);
    Json body = Json::object();
    body["checkToken"] = json::value(checkToken);
    const Json reply = co_await AppApi::checkLoginQrCode(body);
    const Json* expiredValue = json::field(reply, "isExpired");
    if (expiredValue == nullptr || !expiredValue->is_boolean()) {
        throw JsonTypeError("isExpired", "a flag",
                            expiredValue ? json::typeName(*expiredValue) : std::string("nothing"));
    }
    const bool expired = expiredValue->get<bool>();
    // Replies that come after the sign-in has started, or after the poll stopped for good,
    // change nothing.
    if (*signInStarted) {
        co_return;
    }
    const bool current = alive && alive->_checkToken == checkToken;
    if (current) {
        setIsExpired(expired);
    }
    if (namesUser(reply)) {
        *signInStarted = true;
        if (alive) {
            _stopPoll();
        }
        // Approved on the phone: also when the page closed while this check was on its way.
        signInWith(checkToken);
    } else if (current && expired) {
        _stopPoll();
    }
}

}  // namespace tolvex
