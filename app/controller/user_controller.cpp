/*
 * Holds the account's user data, device sessions and messages, mirrors them into GlobalData's app
 * state, and runs sign-in, refreshes, free-time rewards, web links and the update check. Requests
 * run as detached coroutines. Each one captures a QPointer and the session counter, and drops its
 * reply once the controller has gone or a sign-in has begun a new session. loginSuccess is the
 * hub: it starts a session, stores the token, then fetches user info, messages and free time. A
 * user-info reply then fetches the sessions. Construction fills the device descriptor, starts the
 * IP lookup and a guest sign-in or refresh.
 */
#include "controller/user_controller.h"

#include <algorithm>

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcorotimer.h>

#include "bean/user_update.h"
#include "common/app_logger.h"
#include "common/async.h"
#include "common/decimal_integer.h"
#include "common/error_text.h"
#include "common/global_data.h"
#include "common/navigation_root.h"
#include "common/toast.h"
#include "controller/common_controller.h"
#include "controller/node_controller.h"
#include "controller/ui_shell.h"
#include "di/service_registry.h"
#include "generated/l10n.h"
#include "http/api_error.h"
#include "http/app_api.h"
#include "model/json_fields.h"
#include "platform/platform.h"
#include "utils/ip_util/ip_utils.h"

namespace tolvex {
namespace {

// Durations in milliseconds: a minute 60,000, an hour 3,600,000, a day 86,400,000.
constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDayMs = 24 * kHourMs;

// Written as the device's osName, osType and flavor; osType also goes out as the login referrer.
const QString kMacos = QStringLiteral("Macos");

// The texts of the interface language, through the root navigator as the screens read them.
S rootTexts() {
    return S::of(NavigationRoot::context());
}

void showFailure(const std::exception_ptr& error) {
    Toast::show(errorText(error));
}

// The reply of a background request, or none once its failure is logged under `failure`.
template <typename T>
QCoro::Task<std::optional<T>> orLogged(QCoro::Task<T> request, QString failure) {
    // Any exception from the request, whatever its type, becomes an error log and nullopt, so
    // background fetches never toast.
    try {
        co_return co_await std::move(request);
    } catch (...) {
        AppLogger::error(failure, errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

CommonController* commonController() {
    return ServiceRegistry::instance().find<CommonController>();
}

void goHome() {
    if (auto* common = commonController()) {
        common->toPage(QStringLiteral("home"));
    }
}

// Only web pages reach the browser. The address is not quoted: the top-up link carries the
// account's web token.
void openWebPage(const QString& address, const QString& what) {
    // StrictMode rejects a malformed address instead of repairing it.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        // The log names only `what`, never the address.
        AppLogger::warn(what + QStringLiteral(": the reply holds no web address; nothing opened"));
        return;
    }
    Platform::systemOpener().openUrl(url);
}

}  // namespace

UserController::UserController(UserControllerSeams seams) : _seams(std::move(seams)) {
    const AppData& data = GlobalData::appData();
    // Starts from the persisted copies, so the views have data before the first refresh answers.
    _userData = data.userData;
    _userSession = data.userSession;
    _initData();
    _initListen();
}

UserController::~UserController() = default;

void UserController::_initData() {
    _fillDeviceDescriptor();
    getIpData();
    // Either refreshes, when a token exists, or signs in as a guest.
    startDetached(loginGuest(), QStringLiteral("loginGuest failed"));
}

void UserController::_fillDeviceDescriptor() {
    UserDevice& device = GlobalData::appData().userDevice;
    const DeviceDetails details = Platform::deviceInfo().details();
    device.brand = QStringLiteral("Apple");
    device.deviceName = details.computerName;
    device.model = details.model;
    device.osName = kMacos;
    device.osType = kMacos;
    device.flavor = kMacos;
    device.osVersion = details.osMajorVersion;
    device.uuid = details.deviceGuid;

    // The seam lets a test supply the locale.
    const QLocale system = _seams.systemLocale ? _seams.systemLocale() : QLocale::system();
    const QString language = QLocale::languageToCode(system.language());
    const QString country = QLocale::territoryToCode(system.territory());
    // For "en_US" the device gets language "en_US" and country "US". The C locale, or a locale
    // with no territory, leaves the earlier values as they were.
    if (system.language() == QLocale::C || language.isEmpty() || country.isEmpty()) {
        AppLogger::warn(QStringLiteral("locale read failed: the system locale \"") + system.name() +
                        QStringLiteral("\" names no language and country"));
    } else {
        device.language = language + u'_' + country;
        device.deviceCountryCode = country;
    }

    const PackageDetails package = Platform::packageInfo().details();
    device.appVersionCode = parseDecimalInteger(package.buildNumber);
    device.appVersionName = package.version;
    device.packageName = package.packageName;
}

void UserController::_initListen() {
    // Every UserUpdate on the bus refetches user info and messages, each only while a token
    // exists.
    _userUpdates = GlobalData::eventBus().on<UserUpdate>([this](const UserUpdate&) { getData(); });
}

std::chrono::steady_clock::time_point UserController::_now() const {
    return _seams.clock ? _seams.clock() : std::chrono::steady_clock::now();
}

bool UserController::_isLoggedIn() const {
    // A guest's token counts too; isLogin is the role-based test.
    return !GlobalData::appData().token.value_or(QString()).isEmpty();
}

bool UserController::isLogin() const {
    // A missing role counts as a guest, so a guest-token account is logged in here for requests
    // yet not a signed-in user.
    const QString role = _userData.role.value_or(QStringLiteral("guest"));
    return role != u"guest" && role != u"anonymous";
}

void UserController::setMessageList(std::vector<MessageItem> messages) {
    _messageList = std::move(messages);
    emit changed();
}

void UserController::setHasNewMsg(bool hasNew) {
    _hasNewMsg = hasNew;
    emit changed();
}

void UserController::setUserData(UserData user) {
    _userData = std::move(user);
    emit changed();
}

void UserController::setUserSession(UserSession session) {
    _userSession = std::move(session);
    // Unlike setUserData, this also persists the session list.
    GlobalData::appData().userSession = _userSession;
    GlobalData::saveAppData();
    emit changed();
}

Json UserController::_loginBody(const QString& loginType, const QString& account,
                                const std::optional<QString>& password,
                                const std::optional<QString>& email) const {
    const UserDevice& device = GlobalData::appData().userDevice;
    Json body = Json::object();
    body["loginType"] = json::value(loginType);
    body["account"] = json::value(account);
    // Absent password or email leave their keys out of the body entirely.
    if (password) {
        body["password"] = json::value(*password);
    }
    if (email) {
        body["email"] = json::value(*email);
    }
    body["device"] = device.toJson();
    // The referrer is the OS type, "Macos".
    body["referrer"] = json::value(device.osType);
    return body;
}

// --- refreshes ---------------------------------------------------------------------------

void UserController::getData() {
    getUserInfo();
    getMessage();
}

void UserController::getUserInfo() {
    if (_isLoggedIn()) {
        // Without a token no request goes out.
        startDetached(_fetchUserInfo(), QStringLiteral("getUserInfo failed"));
    }
}

QCoro::Task<> UserController::_fetchUserInfo() {
    const QPointer<UserController> alive(this);
    // Snapshot of the session counter, compared after the await.
    const quint64 session = _session;
    const std::optional<UserData> user =
        co_await orLogged(AppApi::getUserInfo(), QStringLiteral("getUserInfo failed"));
    // The reply is dropped if the controller has gone, the fetch failed, or a sign-in has started
    // since.
    if (!alive || !user || !_isCurrentSession(session)) {
        co_return;
    }
    setUserData(*user);
    GlobalData::appData().userData = *user;
    GlobalData::saveAppData();
    // Each user-info update is followed by a session fetch, subject to its throttle.
    getUserSession();
}

void UserController::getUserSession() {
    const auto now = _now();
    // A fetch in flight, or one started less than kSessionFetchInterval ago, blocks this one. The
    // time is stamped at the start, so a failed fetch also holds off the next.
    if (_sessionFetchInFlight ||
        (_lastSessionFetch && now - *_lastSessionFetch < kSessionFetchInterval)) {
        return;
    }
    _lastSessionFetch = now;
    _sessionFetchInFlight = true;
    startDetached(_fetchUserSession(), QStringLiteral("getUserSession failed"));
}

QCoro::Task<> UserController::_fetchUserSession() {
    const QPointer<UserController> alive(this);
    const quint64 session = _session;
    std::optional<UserSession> sessions =
        co_await orLogged(AppApi::getUserSession(), QStringLiteral("getUserSession failed"));
    // A new session has let the next fetch go already.
    if (!alive || !_isCurrentSession(session)) {
        co_return;
    }
    // Cleared after a failure too, so the next fetch can go once the interval passes.
    _sessionFetchInFlight = false;
    if (sessions) {
        setUserSession(*std::move(sessions));
    }
}

void UserController::getMessage() {
    if (_isLoggedIn()) {
        startDetached(_fetchMessages(), QStringLiteral("getMessage failed"));
    }
}

QCoro::Task<> UserController::_fetchMessages() {
    const QPointer<UserController> alive(this);
    const quint64 session = _session;
    std::optional<MessageData> reply =
        co_await orLogged(AppApi::getMessage(), QStringLiteral("getMessage failed"));
    // A reply without a list keeps the previous messages.
    if (!alive || !reply || !reply->list || !_isCurrentSession(session)) {
        co_return;
    }
    const std::vector<qint64>& readIds = GlobalData::appData().readMsgIds;
    std::vector<MessageItem> messages = std::move(*reply->list);
    bool hasNew = false;
    for (MessageItem& message : messages) {
        // A message without an id never counts as read. With read ids {3,5}, messages 5 and 7 give
        // 5 read, 7 unread, hasNew true.
        message.isRead =
            message.id && std::find(readIds.begin(), readIds.end(), *message.id) != readIds.end();
        hasNew = hasNew || !*message.isRead;
    }
    // Each setter emits changed, so views get two notifications.
    setHasNewMsg(hasNew);
    setMessageList(std::move(messages));
}

void UserController::read(qint64 id) {
    // Id 0 is ignored.
    if (id == 0) {
        return;
    }
    std::vector<qint64>& readIds = GlobalData::appData().readMsgIds;
    readIds.push_back(id);
    // Repeats go, each id keeping its first place.
    std::vector<qint64> unique;
    // Appending 3 to {3,5} gives {3,5,3}, which this loop turns into {3,5}.
    for (const qint64 readId : readIds) {
        if (std::find(unique.begin(), unique.end(), readId) == unique.end()) {
            unique.push_back(readId);
        }
    }
    readIds = std::move(unique);
    GlobalData::saveAppData();
    // The refetch re-marks isRead from the stored ids; it needs a token.
    getMessage();
    emit changed();
}

// --- sign-in ------------------------------------------------------------------------------

QCoro::Task<> UserController::loginGuest() {
    // The caller does not wait for the sign-in; loginGuestAndWait does.
    _beginLoginGuest();
    co_return;
}

QCoro::Task<> UserController::loginGuestAndWait() {
    const std::optional<SharedResult<bool>> signIn = _beginLoginGuest();
    if (signIn) {
        co_await signIn->wait();
    }
}

std::optional<SharedResult<bool>> UserController::_beginLoginGuest() {
    // With a token, no sign-in happens, only a refresh.
    if (_isLoggedIn()) {
        getData();
        return std::nullopt;
    }
    // Concurrent refusals at start-up, or one during the guest sign-in, join it: a second
    // sign-in would only replace the first one's token with another.
    if (!_guestSignIn || _guestSignIn->isDone()) {
        // A finished result is replaced, so a later refusal starts a fresh sign-in.
        _guestSignIn = SharedResult<bool>::of(_signInAsGuest());
    }
    return _guestSignIn;
}

QCoro::Task<bool> UserController::_signInAsGuest() {
    const QPointer<UserController> alive(this);
    const Json body = _loginBody(QStringLiteral("guest"),
                                 GlobalData::appData().userDevice.uuid.value_or(QString()));
    const std::optional<UserData> reply =
        co_await orLogged(AppApi::login(body), QStringLiteral("loginGuest failed"));
    if (!alive || !reply) {
        co_return false;
    }
    loginSuccess(*reply);
    co_return true;
}

void UserController::loginSuccess(const UserData& reply) {
    // A new session comes first, so replies to requests started for the old account are dropped
    // and the views empty before the new fetches.
    _startNewSession();
    GlobalData::appData().token = reply.token;
    GlobalData::saveAppData();
    getUserInfo();
    getMessage();
    getFreeTime();
}

void UserController::_startNewSession() {
    // The increment invalidates every in-flight fetch's snapshot.
    ++_session;
    _userData = UserData();
    _userSession = UserSession();
    _messageList.clear();
    _hasNewMsg = false;
    // Throttle state resets, so the new account's sessions fetch at once.
    _lastSessionFetch.reset();
    _sessionFetchInFlight = false;
    AppData& data = GlobalData::appData();
    // The persisted copies empty too; loginSuccess saves right after.
    data.userData = _userData;
    data.userSession = _userSession;
    emit changed();
}

QCoro::Task<bool> UserController::_signIn(Json body) {
    const QPointer<UserController> alive(this);
    // catch(...) takes every failure, so the loading toast closes on every path.
    UiShell::instance().showLoadingToast();
    bool signedIn = false;
    try {
        const UserData reply = co_await AppApi::login(body);
        if (alive) {
            // If the controller has gone, the reply's token is not stored.
            loginSuccess(reply);
            signedIn = true;
        }
    } catch (...) {
        showFailure(std::current_exception());
    }
    UiShell::instance().closeLoadingToasts();
    // True only when the sign-in worked and the controller still exists.
    co_return signedIn&& alive;
}

QCoro::Task<> UserController::_signInToHome(Json body) {
    const bool signedIn = co_await _signIn(std::move(body));
    if (signedIn) {
        // goHome does nothing when the registry holds no common controller.
        goHome();
    }
}

QCoro::Task<bool> UserController::loginUsername(QString account, QString password, bool signIn) {
    // Checked in order, account first; nothing is sent on an empty field.
    if (account.isEmpty()) {
        Toast::show(rootTexts().usernameCanNotEmpty());
        co_return false;
    }
    if (password.isEmpty()) {
        Toast::show(rootTexts().passwordCanNotEmpty());
        co_return false;
    }
    // signIn true sends "email", false "regEmail".
    const QString type = signIn ? QStringLiteral("email") : QStringLiteral("regEmail");
    const bool signedIn = co_await _signIn(_loginBody(type, account, password));
    if (signedIn) {
        goHome();
    }
    co_return signedIn;
}

void UserController::loginGoogleOrApple(QString account, QString password, QString email,
                                        bool google) {
    // Apple sign-in goes out as type "mac".
    const QString type = google ? QStringLiteral("google") : QStringLiteral("mac");
    startDetached(_signInToHome(_loginBody(type, account, password, email)),
                  QStringLiteral("loginGoogleOrApple failed"));
}

void UserController::loginQrCode(QString checkToken) {
    // The check token goes out as the account.
    startDetached(_signInToHome(_loginBody(QStringLiteral("qrcode"), checkToken)),
                  QStringLiteral("loginQrCode failed"));
}

// A logout is a login request of type "logout". Through loginSuccess its reply's token replaces
// the old one, then the home page shows.
QCoro::Task<> UserController::logout() {
    const QString uuid = GlobalData::appData().userDevice.uuid.value_or(QString());
    co_await _signInToHome(_loginBody(QStringLiteral("logout"), uuid));
}

QCoro::Task<> UserController::loginDelete() {
    const QString uuid = GlobalData::appData().userDevice.uuid.value_or(QString());
    // Deletion also goes through _signIn, so its reply's token becomes the current one.
    const bool deleted = co_await _signIn(_loginBody(QStringLiteral("delete"), uuid));
    if (deleted) {
        // The new main page shows the page the common controller holds.
        goHome();
        UiShell::instance().replaceRootWithMainPage();
    }
}

void UserController::kickOut(const UserSessionItem& session) {
    // The eid comes from the session's device; a session without a device sends none.
    const std::optional<qint64> eid = session.device ? session.device->eid : std::nullopt;
    Json body = Json::object();
    body["eid"] = json::value(eid);
    startDetached(_kickOut(std::move(body)), QStringLiteral("kickOut failed"));
}

QCoro::Task<> UserController::_kickOut(Json body) {
    const QPointer<UserController> alive(this);
    // Only ApiError gets a toast here; any other exception leaves the coroutine to startDetached.
    try {
        co_await AppApi::kickOut(body);
    } catch (const ApiError& error) {
        Toast::show(error.message());
        co_return;
    }
    if (alive) {
        // Asks for the session list again, through getUserSession's throttle.
        getUserSession();
    }
}

// --- free time ------------------------------------------------------------------------------

void UserController::getFreeTime() {
    if (_isLoggedIn()) {
        startDetached(_fetchFreeTime(), QStringLiteral("getFreeTime failed"));
    }
}

QCoro::Task<> UserController::_fetchFreeTime() {
    const QPointer<UserController> alive(this);
    const quint64 session = _session;
    const std::optional<FreeTime> reply = co_await orLogged(AppApi::getFreeTime(Json::object()),
                                                            QStringLiteral("getFreeTime failed"));
    // Only a reply with quantity 1 counts as a grant.
    if (!alive || !reply || reply->quantity != 1 || !_isCurrentSession(session)) {
        co_return;
    }
    // User info is refetched so that the granted time shows.
    getUserInfo();
    const qint64 time = reply->time;
    // With `this` as context, the timer is dropped if the controller is destroyed first. The time
    // is captured by value.
    QTimer::singleShot(kRewardDelay, this, [time] { UiShell::instance().showRewardDialog(time); });
}

QString UserController::getFreeTime1(qint64 freeTimeMs) {
    // Anything below 1 ms reads "0".
    if (freeTimeMs < 1) {
        return QStringLiteral("0");
    }
    // Largest unit first, truncated. 90,000,000 gives "1" (day), 7,200,000 gives "2" (hours),
    // 90,000 gives "1" (minute). 1 to 59,999 falls through to an empty string.
    for (const qint64 unit : {kDayMs, kHourMs, kMinuteMs}) {
        if (freeTimeMs >= unit) {
            return QString::number(freeTimeMs / unit);
        }
    }
    return QString();
}

// The unit word matching getFreeTime1. 86,400,000 gives day(), 172,800,000 days(), 0 minutes(),
// and 1 to 59,999 an empty string.
QString UserController::getFreeTime2(qint64 freeTimeMs, const S& texts) {
    if (freeTimeMs < 1) {
        return texts.minutes();
    }
    if (freeTimeMs >= kDayMs) {
        return freeTimeMs / kDayMs == 1 ? texts.day() : texts.days();
    }
    if (freeTimeMs >= kHourMs) {
        return freeTimeMs / kHourMs == 1 ? texts.hour() : texts.hours();
    }
    if (freeTimeMs >= kMinuteMs) {
        return freeTimeMs / kMinuteMs == 1 ? texts.minute() : texts.minutes();
    }
    return QString();
}

// --- public IP ------------------------------------------------------------------------------

void UserController::getIpData() {
    startDetached(_fetchIpData(), QStringLiteral("getIpData failed"));
}

QCoro::Task<> UserController::_fetchIpData() {
    // The device fields take whatever the lookup returns, unchecked.
    const IpModel ip = co_await IpUtils::instance().getIpInfo();
    UserDevice& device = GlobalData::appData().userDevice;
    device.ipAddress = ip.ip;
    device.isp = ip.isp;
    device.countryCode = ip.countryCode;
    device.country = ip.country;
    device.region = ip.region;
    device.city = ip.city;
    device.lat = ip.latitude;
    device.lon = ip.longitude;
    // The address and location now go with the list request's device header.
    if (auto* nodes = ServiceRegistry::instance().find<NodeController>()) {
        nodes->getData();
    }
}

// --- web pages ------------------------------------------------------------------------------

void UserController::toRecharge() {
    // A missing or empty recharge link gives none, which openWebPage refuses with a log.
    PickLink pick = [](const WebTokenData& links) -> std::optional<QString> {
        if (links.recharge.value_or(QString()).isEmpty()) {
            return std::nullopt;
        }
        // The backend's link carries its query part already.
        return *links.recharge + QStringLiteral("&mylang=") + GlobalData::appData().currentLocale;
    };
    startDetached(_openWebLink(std::move(pick), QStringLiteral("toRecharge")),
                  QStringLiteral("toRecharge failed"));
}

void UserController::toSupport() {
    // The help link goes as it is; none becomes an empty address and a log.
    PickLink pick = [](const WebTokenData& links) { return links.help; };
    startDetached(_openWebLink(std::move(pick), QStringLiteral("toSupport")),
                  QStringLiteral("toSupport failed"));
}

QCoro::Task<> UserController::_openWebLink(PickLink pick, QString what) {
    UiShell::instance().showLoadingToast();
    try {
        const WebTokenData links = co_await AppApi::getWebToken();
        // No link becomes an empty string, which openWebPage refuses.
        openWebPage(pick(links).value_or(QString()), what);
    } catch (...) {
        showFailure(std::current_exception());
    }
    UiShell::instance().closeLoadingToasts();
}

// --- update ---------------------------------------------------------------------------------

void UserController::checkUpdate(bool showLatest) {
    startDetached(_checkUpdate(showLatest), QStringLiteral("checkUpdate failed"));
}

QCoro::Task<> UserController::_checkUpdate(bool showLatest) {
    const QPointer<UserController> alive(this);
    const UserDevice& device = GlobalData::appData().userDevice;
    // Without a common controller the locale is "en", so the country falls back below.
    const CommonController* common = commonController();
    const AppLocale locale = common ? common->locale() : AppLocale(QStringLiteral("en"));
    const QString country = locale.countryCode().value_or(QString());
    Json body = Json::object();
    body["appVersion"] = json::value(device.appVersionName);
    body["appBuild"] = json::value(device.appVersionCode);
    body["flavor"] = json::value(device.flavor);
    body["osType"] = json::value(device.osType);
    body["languageCode"] = json::value(locale.languageCode());
    // A locale with no country, such as plain "en", sends "us".
    body["countryCode"] = json::value(country.isEmpty() ? QStringLiteral("us") : country);

    UpdateModel model;
    try {
        model = co_await AppApi::updateVersion(body);
    } catch (...) {
        // Asked for from the settings, the user waits for an answer; the start-up check is
        // background work.
        if (showLatest) {
            showFailure(std::current_exception());
        } else {
            AppLogger::error(QStringLiteral("checkUpdate failed"),
                             errorText(std::current_exception()));
        }
        co_return;
    }
    // Checked only after a reply, since failures return above.
    if (!alive) {
        co_return;
    }
    // A missing hasNewVersion counts as no update.
    if (model.hasNewVersion.value_or(false)) {
        _showUpdate(model);
    } else if (showLatest) {
        Toast::show(rootTexts().itIsAlreadyTheLatestVersion());
    }
}

void UserController::_showUpdate(const UpdateModel& model) {
    const S texts = rootTexts();
    UpdatePromptRequest request;
    // Title is the localized text, " v", then the version. A missing version leaves the title
    // ending in " v".
    request.title = texts.newVersionAvailable() + QStringLiteral(" v") +
                    model.newAppVersion.value_or(QString());
    request.content = model.updateContent.value_or(QString());
    request.headerImage = kUpdateHeaderImage;
    request.forced = model.isForce.value_or(false);
    request.confirmText = texts.update();
    // The model is copied into the closure. The QPointer makes a confirm after the controller's
    // destruction do nothing.
    request.onConfirm = [alive = QPointer<UserController>(this), model] {
        if (alive) {
            startDetached(alive->_runUpdateAction(model), QStringLiteral("the update failed"));
        }
    };
    // The holder is kept so that _runUpdateAction can dismiss the dialog; it replaces any earlier
    // one.
    _updateDialog = UiShell::instance().showUpdate(std::move(request));
}

QCoro::Task<> UserController::_runUpdateAction(UpdateModel model) {
    const QPointer<UserController> alive(this);
    // Only an update that says it is not forced lets the dialog go; without a word it stays.
    if (model.isForce == false && _updateDialog) {
        // The local copy keeps the prompt alive across the await even if the member is replaced.
        const std::shared_ptr<UpdatePrompt> dialog = _updateDialog;
        co_await dialog->dismiss();
    }
    Updater& updater = Platform::updater();
    // A missing appUrl sets an empty feed.
    co_await updater.setFeedUrl(model.appUrl.value_or(QString()));
    co_await QCoro::sleepFor(kUpdateCheckDelay);
    // If the controller went away during the awaits, no check runs.
    if (alive) {
        co_await updater.checkForUpdates();
    }
}

}  // namespace tolvex
