#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QLocale>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/event_bus.h"
#include "common/json.h"
#include "common/shared_result.h"
#include "model/message_data.h"
#include "model/update_model.h"
#include "model/user_data.h"
#include "model/user_session.h"
#include "model/web_token_data.h"

namespace tolvex {

class S;
class UpdatePrompt;

// What the user controller is built with; tests replace the clock and the system locale.
struct UserControllerSeams {
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The steady clock when unset: a change of the wall clock neither stretches nor ends the
    // pause between two session fetches.
    Clock clock;
    // QLocale::system() when unset.
    std::function<QLocale()> systemLocale;
};

// The app-wide account controller: the account as the app last saw it and every account
// operation (the guest sign-in, the sign-ins, sign-out and deletion, the refreshes of the
// account, its sessions and the messages, the free-VIP reward, the update check, the payment
// and help pages). It fills the device descriptor that goes with every backend request.
//
// Operations that act for the user show a loading toast, a failure as a text toast, and close
// the loading toasts when they end; background refreshes only log their failures. Nothing
// reports its outcome to its caller unless it says so.
//
// Made once at start-up, after the engine's services, and put into the registry; it lives
// until exit. For the event loop's thread only.
class UserController : public QObject {
    Q_OBJECT

public:
    // At most one session fetch starts within this time.
    static constexpr std::chrono::seconds kSessionFetchInterval{5};
    // After a grant, before the reward dialog.
    static constexpr std::chrono::milliseconds kRewardDelay{10};
    // After the updater has the feed's address, before it is asked to check.
    static constexpr std::chrono::milliseconds kUpdateCheckDelay{100};
    static inline const QString kUpdateHeaderImage =
        QStringLiteral(":/assets/images/update_bg_app_top.png");

    // Fills the device descriptor and starts the public IP lookup and the guest sign-in (or,
    // with a session token held, the refresh); listens for the app's return to the foreground.
    explicit UserController(UserControllerSeams seams = {});
    ~UserController() override;
    UserController(const UserController&) = delete;
    UserController& operator=(const UserController&) = delete;

    const std::vector<MessageItem>& messageList() const { return _messageList; }
    void setMessageList(std::vector<MessageItem> messages);
    // Some message is unread: the Message Center's badge.
    bool hasNewMsg() const { return _hasNewMsg; }
    void setHasNewMsg(bool hasNew);
    const UserData& userData() const { return _userData; }
    // Does not save; the caller does.
    void setUserData(UserData user);
    const UserSession& userSession() const { return _userSession; }
    // Also stores the sessions in the app state and asks for the debounced save.
    void setUserSession(UserSession session);
    bool sessionFetchInFlight() const { return _sessionFetchInFlight; }
    // The guest sign-in that the start (or a refused request) began has not ended yet.
    bool guestSignInUnderWay() const { return _guestSignIn && !_guestSignIn->isDone(); }
    // The update dialog last shown; none before the first.
    const std::shared_ptr<UpdatePrompt>& updateDialog() const { return _updateDialog; }

    // A registered account is signed in (a guest is not).
    bool isLogin() const;

    // The account and the messages, both at once.
    void getData();
    void getUserInfo();
    // At most one fetch at a time, and none within 5 s of the last start.
    void getUserSession();
    void getMessage();

    // Signs in as a guest when no session token is held, else refreshes the account; returns
    // at once. A guest sign-in already under way is joined rather than started again.
    QCoro::Task<> loginGuest();
    // The same, completing once the guest sign-in (the one under way, or the one started
    // here) has ended: what the backend client's 401 handler waits for.
    QCoro::Task<> loginGuestAndWait();
    // Stores the reply's session token, then refreshes the account, messages and free time.
    // What the earlier session's account held (account, sessions, messages) goes at once, and
    // replies still on their way for that session are dropped.
    void loginSuccess(const UserData& reply);

    // The daily free-VIP check; a new grant refreshes the account and, 10 ms later, shows the
    // reward dialog.
    void getFreeTime();
    // The free time as the reward dialog writes it: the number part and the unit part.
    static QString getFreeTime1(qint64 freeTimeMs);
    static QString getFreeTime2(qint64 freeTimeMs, const S& texts);

    // The public IP lookup; its answer completes the device descriptor and refetches the
    // node list.
    void getIpData();

    // The top-up page, with the interface language, in the browser.
    void toRecharge();
    // The help page in the browser.
    void toSupport();
    // Asks whether a newer version exists and shows the update dialog when one does. With
    // `showLatest` (the settings' button) "already the latest" and a failure are shown too.
    void checkUpdate(bool showLatest);

    void loginQrCode(QString checkToken);
    void loginGoogleOrApple(QString account, QString password, QString email, bool google);
    // E-mail sign-in (`signIn`) or registration. True once signed in: the sign page then
    // clears its fields.
    QCoro::Task<bool> loginUsername(QString account, QString password, bool signIn);
    // On success the home page; a failure is shown and the session goes on.
    QCoro::Task<> logout();
    // On success a new main page on the home page; a failure is shown.
    QCoro::Task<> loginDelete();
    // Signs another device out; its sessions are fetched again afterwards.
    void kickOut(const UserSessionItem& session);
    // Marks the message read on this machine; 0 (a message without id) is ignored.
    void read(qint64 id);

signals:
    void changed();

private:
    void _initData();
    void _fillDeviceDescriptor();
    void _initListen();
    bool _isLoggedIn() const;
    // Forgets the account of the session that ends, here and in the app state, and lets the
    // next session fetch go at once.
    void _startNewSession();
    bool _isCurrentSession(quint64 session) const { return session == _session; }
    std::chrono::steady_clock::time_point _now() const;
    Json _loginBody(const QString& loginType, const QString& account,
                    const std::optional<QString>& password = std::nullopt,
                    const std::optional<QString>& email = std::nullopt) const;

    // The guest sign-in under way, started when none is; none when a token is held.
    std::optional<SharedResult<bool>> _beginLoginGuest();
    QCoro::Task<bool> _signInAsGuest();
    // Loading toast, the sign-in, loginSuccess or the error toast, loading toasts closed.
    QCoro::Task<bool> _signIn(Json body);
    QCoro::Task<> _signInToHome(Json body);
    QCoro::Task<> _fetchUserInfo();
    QCoro::Task<> _fetchUserSession();
    QCoro::Task<> _fetchMessages();
    QCoro::Task<> _fetchFreeTime();
    QCoro::Task<> _fetchIpData();
    QCoro::Task<> _kickOut(Json body);
    using PickLink = std::function<std::optional<QString>(const WebTokenData&)>;
    QCoro::Task<> _openWebLink(PickLink pick, QString what);
    QCoro::Task<> _checkUpdate(bool showLatest);
    void _showUpdate(const UpdateModel& model);
    QCoro::Task<> _runUpdateAction(UpdateModel model);

    UserControllerSeams _seams;
    std::vector<MessageItem> _messageList;
    std::optional<std::chrono::steady_clock::time_point> _lastSessionFetch;
    bool _sessionFetchInFlight = false;
    bool _hasNewMsg = false;
    UserData _userData;
    UserSession _userSession;
    std::shared_ptr<UpdatePrompt> _updateDialog;
    std::optional<SharedResult<bool>> _guestSignIn;
    // Counts the sessions: a reply that comes back for an earlier one is dropped.
    quint64 _session = 0;
    EventBus::Subscription _userUpdates;
};

}  // namespace tolvex
