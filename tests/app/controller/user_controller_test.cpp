/*
 * Drives a UserController against a scripted backend and checks what it sends, what it keeps in
 * GlobalData, and what it shows through toasts, the shell, the platform and the log. Each test
 * answers or refuses backend paths first, builds the controller through the fixture, and then
 * waits for requests to arrive or for state to change. Construction itself sends requests: without
 * a stored token it signs in as a guest, and with one it refreshes the account and the messages.
 * The fixture puts a hand-moved clock and a fixed Austrian German system locale into the seams the
 * controller is built with. Controllers are put into the ServiceRegistry, and a CommonController
 * is added wherever page changes are checked.
 */
#include "controller/user_controller.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <QDateTime>
#include <QTest>

#include <gtest/gtest.h>

#include "bean/user_update.h"
#include "common/global_data.h"
#include "controller/common_controller.h"
#include "di/service_locator.h"
#include "di/service_registry.h"
#include "generated/l10n.h"
#include "http/api_error.h"
#include "http/app_api.h"
#include "http/auth_interceptor.h"
#include "support/api_outcome.h"
#include "support/backend_paths.h"
#include "support/controllers/controller_test_base.h"
#include "support/qt_printers.h"

namespace tolvex {
namespace {

using namespace test::backend_paths;
using namespace std::chrono_literals;
using test::runTask;
using test::ScriptedReply;
using test::StandInJson;
using test::waitUntil;

// The token every guest sign-in reply carries, so GlobalData's token equal to it shows that the
// controller took the reply.
const QString kGuestToken = QStringLiteral("guest-token");

// Sign-in reply data: the given token plus a guest account with id 7 and level 0. The tests use it
// for guest, email, third-party and deletion sign-ins alike, since they check only the token that
// comes back.
Json signInReply(const QString& token) {
    return {{"token", token.toStdString()}, {"id", 7}, {"role", "guest"}, {"level", 0}};
}

// Collects the keys of a request body in the order items() yields them. The expected vectors are
// not alphabetical, so comparing against them checks both which fields were sent and the order
// they were written in.
std::vector<std::string> keysOf(const StandInJson& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

class UserControllerTest : public test::ControllerTestBase {
protected:
    // The seams are read when a controller is built, so a test that changes them must do so before
    // makeUser, as the locale test does.
    void SetUp() override {
        ControllerTestBase::SetUp();
        // The clock returns _now, which only the tests move. This lets the five-second spacing of
        // session fetches be checked without real waiting.
        _seams.clock = [this] { return _now; };
        // A fixed de_AT locale makes the device language "de_AT" and the country code "AT" in the
        // sign-in body predictable.
        _seams.systemLocale = [] { return QLocale(QLocale::German, QLocale::Austria); };
    }

    // The registry takes ownership of the new controller. The returned reference stays usable
    // until the controller is removed, as the update-check test does before building another one.
    UserController& makeUser() {
        return *ServiceRegistry::instance().put(std::make_unique<UserController>(_seams));
    }
    // A session token from an earlier run: construction refreshes instead of signing in.
    UserController& makeSignedInUser() {
        // Set before construction, because the constructor decides between the guest sign-in and a
        // refresh by whether a token is already there.
        GlobalData::appData().token = QStringLiteral("stored-token");
        return makeUser();
    }
    CommonController& makeCommon() {
        return *ServiceRegistry::instance().put(std::make_unique<CommonController>());
    }
    // The number of requests recorded so far for the path. It goes back to zero after
    // _backend.clearRequests().
    qsizetype count(const char* path) const { return requestsTo(path).size(); }
    // Waits until at least n requests to the path have been recorded, and returns false if
    // waitUntil gives up first. Callers wrap it in ASSERT_TRUE so a stalled request ends the test.
    bool arrived(const char* path, qsizetype n) {
        return waitUntil([&] { return count(path) >= n; });
    }

    UserControllerSeams _seams;
    // Starts at the clock's zero point. Only the relative steps added by the tests matter.
    std::chrono::steady_clock::time_point _now{};
};

TEST_F(UserControllerTest, FirstRunSignsInAsGuestThenFetchesAccountMessagesFreeTimeAndSessions) {
    answer(kLogin, signInReply(kGuestToken), "POST");
    answer(kUser, {{"id", 7}, {"role", "guest"}, {"level", 0}, {"eid", 9}}, "GET");
    answer(kMessages, {{"list", Json::array()}});
    answer(kFreeTime, {{"quantity", 0}, {"time", 0}});
    answer(kSessions, {{"maxClient", 3}, {"list", Json::array()}});

    UserController& user = makeUser();
    // The sessions fetch waits for the account reply, so once all three of these paths have
    // arrived, every account request has been sent.
    for (const char* path : {kMessages, kFreeTime, kSessions}) {
        ASSERT_TRUE(arrived(path, 1)) << path;
    }

    // The sign-in first, then the three fetches it starts, and the sessions once the account
    // has come. The three run side by side, so they may arrive in any order, also after the
    // sessions.
    QList<QByteArray> account;
    // The public-address lookup also starts at construction with its own timing. It is left out so
    // that the count and the order cover only the account requests.
    for (const QByteArray& path : requestPaths()) {
        if (path != "/v1/geoIp") {
            account.append(path);
        }
    }
    // Five requests: the sign-in, the account, the messages, the free time and the sessions, each
    // exactly once.
    ASSERT_EQ(account.size(), 5) << ::testing::PrintToString(account);
    EXPECT_EQ(account[0], kLogin);
    for (const char* path : {kUser, kMessages, kFreeTime, kSessions}) {
        EXPECT_EQ(account.count(path), 1) << path;
    }
    // The sessions are asked for only after the account, because they are fetched once the account
    // has come.
    EXPECT_GT(account.indexOf(kSessions), account.indexOf(kUser));
    // The free-time request is posted with an empty JSON object as its body.
    EXPECT_EQ(requestsTo(kFreeTime)[0].jsonBody(), StandInJson::object());

    const StandInJson body = requestsTo(kLogin)[0].jsonBody();
    EXPECT_EQ(keysOf(body),
              (std::vector<std::string>{"loginType", "account", "device", "referrer"}));
    // The fake platform's device GUID is both the guest account and the device uuid. The version
    // values below come from its package record, as the update-check test shows by changing the
    // build number there.
    const test::FakePlatform::Shared& platform = _platform.record();
    EXPECT_EQ(body["loginType"], "guest");
    EXPECT_EQ(body["account"], platform.device.deviceGuid.toStdString());
    EXPECT_EQ(body["referrer"], "Macos");
    const StandInJson& device = body["device"];
    EXPECT_EQ(device["brand"], "Apple");
    EXPECT_EQ(device["deviceName"], "Test Mac");
    EXPECT_EQ(device["model"], "Mac14,2");
    EXPECT_EQ(device["osName"], "Macos");
    EXPECT_EQ(device["osType"], "Macos");
    EXPECT_EQ(device["flavor"], "Macos");
    EXPECT_EQ(device["osVersion"], "14");
    EXPECT_EQ(device["uuid"], platform.device.deviceGuid.toStdString());
    // Both the language and the country code come from the de_AT locale the fixture puts into the
    // seams.
    EXPECT_EQ(device["language"], "de_AT");
    EXPECT_EQ(device["deviceCountryCode"], "AT");
    EXPECT_EQ(device["appVersionName"], "1.0.3");
    EXPECT_EQ(device["appVersionCode"], 12);
    EXPECT_EQ(device["packageName"], "com.tolvex");

    EXPECT_EQ(GlobalData::appData().token, kGuestToken);
    // The token is checked right away, but the sessions need another round trip, so this waits for
    // maxClient 3 from the sessions reply.
    ASSERT_TRUE(waitUntil([&] { return user.userSession().maxClient == 3; }));
    EXPECT_EQ(user.userData().eid, 9);
    EXPECT_EQ(GlobalData::appData().userData.eid, 9);
    EXPECT_EQ(GlobalData::appData().userSession.maxClient, 3);
    // The role from the reply is "guest", which does not count as signed in.
    EXPECT_FALSE(user.isLogin());
}

TEST_F(UserControllerTest, AStoredTokenSendsNoSignInAndRefreshesAccountAndMessages) {
    answer(kUser, {{"id", 7}, {"role", "email"}, {"level", 1}}, "GET");
    answer(kMessages, {{"list", Json::array()}});

    UserController& user = makeSignedInUser();
    ASSERT_TRUE(arrived(kUser, 1));
    ASSERT_TRUE(arrived(kMessages, 1));
    ASSERT_TRUE(waitUntil([&] { return user.isLogin(); }));
    // Neither a sign-in nor a free-time fetch goes out here. In these tests the free time is asked
    // for only after the guest sign-in of a first run.
    EXPECT_EQ(count(kLogin), 0);
    EXPECT_EQ(count(kFreeTime), 0);
    EXPECT_EQ(GlobalData::appData().token, QStringLiteral("stored-token"));
}

// The sidebar's account entry and the home page's sign-in line follow this: a guest or an
// anonymous session is offered the sign-in, every other role its account.
TEST_F(UserControllerTest, OnlyARoleOtherThanGuestOrAnonymousCountsAsSignedIn) {
    UserController& user = makeSignedInUser();
    struct Case {
        std::optional<QString> role;
        bool signedIn;
    };
    // Six roles. A missing role, "guest" and "anonymous" count as signed out, and "email",
    // "google" and "apple" count as signed in.
    for (const Case& c : {Case{std::nullopt, false}, Case{QStringLiteral("guest"), false},
                          Case{QStringLiteral("anonymous"), false},
                          Case{QStringLiteral("email"), true}, Case{QStringLiteral("google"), true},
                          Case{QStringLiteral("apple"), true}}) {
        SCOPED_TRACE(c.role.value_or(QStringLiteral("(none)")).toStdString());
        UserData data;
        data.role = c.role;
        // Setting the data directly is enough, since isLogin is derived from the role held at that
        // moment.
        user.setUserData(data);
        EXPECT_EQ(user.isLogin(), c.signedIn);
    }
}

TEST_F(UserControllerTest, RefusedRequestsDuringTheGuestSignInJoinItAndTheHookWaitsForIt) {
    // The sign-in reply is held back for 1500 ms, so every request below is made while it is still
    // under way.
    _backend.route(kLogin, {ScriptedReply::envelope(signInReply(kGuestToken)).after(1500ms)});
    // Each sessions request is refused with a 401, which sends it through the interceptor's 401
    // handler.
    _backend.route("/v1/user/user_session",
                   {ScriptedReply::json({{"code", 401}, {"msg", "expired"}}, 401)});
    // Connects the controllers to the interceptor, so that the 401 handler has a sign-in to join.
    installControllerHooks();
    UserController& user = makeUser();
    ASSERT_TRUE(arrived(kLogin, 1));

    // loginGuest returns at once, joining the sign-in under way.
    runTask(user.loginGuest());
    // The token is still unset or empty, because the sign-in joined here has not answered yet.
    EXPECT_EQ(GlobalData::appData().token.value_or(QString()), QString());

    // Two refusals at once: the 401 handler's hook joins the same sign-in.
    QCoro::Task<UserSession> first = AppApi::getUserSession();
    QCoro::Task<UserSession> second = AppApi::getUserSession();
    // Both calls still end in an ApiError. Joining the sign-in does not turn the refusal into a
    // success for the caller.
    EXPECT_THROW(runTask(std::move(first)), ApiError);
    EXPECT_THROW(runTask(std::move(second)), ApiError);
    // The 1500 ms delay on the sign-in keeps it under way after both refusals have come back.
    EXPECT_TRUE(AuthInterceptor::isSigningIn());

    // The hook has ended when, and only when, the sign-in has.
    ASSERT_TRUE(waitUntil([] { return !AuthInterceptor::isSigningIn(); }, 10s));
    EXPECT_EQ(GlobalData::appData().token, kGuestToken);
    // A single sign-in in all: the constructor's own, joined by loginGuest and by both hooks.
    EXPECT_EQ(count(kLogin), 1);

    // Once it has ended, the next sign-in is a new one, and the waiting form waits for it.
    GlobalData::appData().token = std::nullopt;
    runTask(user.loginGuestAndWait());
    // A second request shows that the finished sign-in was not joined again.
    EXPECT_EQ(count(kLogin), 2);
    EXPECT_EQ(GlobalData::appData().token, kGuestToken);
}

TEST_F(UserControllerTest, AFailedGuestSignInIsLoggedAndChangesNothing) {
    refuse(kLogin, QStringLiteral("sign-in closed"));
    UserController& user = makeUser();
    runTask(user.loginGuestAndWait());
    // The token is still an empty string, the sign-in error reaches no toast, and it leaves
    // exactly one ERROR line with the backend's message.
    EXPECT_EQ(GlobalData::appData().token, QString());
    EXPECT_TRUE(_toasts.empty());
    EXPECT_EQ(logLines(QStringLiteral("loginGuest failed")),
              QStringList{QStringLiteral("ERROR loginGuest failed: sign-in closed")});
}

TEST_F(UserControllerTest, SessionsAreFetchedOnceAtATimeAndNotWithinFiveSecondsOfTheLastStart) {
    // The 200 ms delay keeps the first fetch in flight while the second call is made.
    _backend.route(
        kSessions,
        {ScriptedReply::envelope({{"maxClient", 2}, {"list", Json::array()}}).after(200ms)});
    UserController& user = makeSignedInUser();

    user.getUserSession();
    EXPECT_TRUE(user.sessionFetchInFlight());
    // A call while a fetch is in flight starts nothing, so only one request is counted below.
    user.getUserSession();
    ASSERT_TRUE(waitUntil([&] { return !user.sessionFetchInFlight(); }));
    EXPECT_EQ(count(kSessions), 1);
    EXPECT_EQ(user.userSession().maxClient, 2);

    // 4999 ms after the last start is still inside the five-second window, so no fetch starts. The
    // clock does not move on its own, so the window counts from the start of the fetch.
    _now += 4999ms;
    user.getUserSession();
    EXPECT_FALSE(user.sessionFetchInFlight());

    // One more millisecond makes exactly 5000 ms, and the fetch starts. A gap of exactly five
    // seconds is therefore enough.
    _now += 1ms;
    user.getUserSession();
    EXPECT_TRUE(user.sessionFetchInFlight());
    ASSERT_TRUE(waitUntil([&] { return !user.sessionFetchInFlight(); }));
    EXPECT_EQ(count(kSessions), 2);

    // A failed fetch is logged, and counts as a start all the same.
    refuse(kSessions, QStringLiteral("busy"));
    _now += 5s;
    user.getUserSession();
    ASSERT_TRUE(waitUntil([&] { return !user.sessionFetchInFlight(); }));
    // The failed fetch leaves the sessions of the last good reply in place.
    EXPECT_EQ(user.userSession().maxClient, 2);
    EXPECT_EQ(logLines(QStringLiteral("getUserSession failed")),
              QStringList{QStringLiteral("ERROR getUserSession failed: busy")});
    // One second after the failed start the window is still closed, which shows that the failure
    // counted as a start.
    _now += 1s;
    user.getUserSession();
    EXPECT_FALSE(user.sessionFetchInFlight());
}

TEST_F(UserControllerTest, FreeTimeIsWrittenInItsLargestWholeUnit) {
    struct Case {
        qint64 ms;
        const char* number;
        const char* unit;
    };
    // Zero and negative values read "0 Minutes", and anything from 1 ms up to just under a minute
    // gives empty texts. Larger values are cut down to whole units: 3,540,000 ms is 59 minutes,
    // 3,600,000 is 1 hour, and 90,000,000 is 25 hours, which shows as 1 Day. One of a unit takes
    // the singular word.
    const Case cases[] = {
        {0, "0", "Minutes"},      {-5, "0", "Minutes"},       {30'000, "", ""},
        {59'999, "", ""},         {60'000, "1", "Minute"},    {3'540'000, "59", "Minutes"},
        {3'600'000, "1", "Hour"}, {7'200'000, "2", "Hours"},  {86'400'000, "1", "Day"},
        {90'000'000, "1", "Day"}, {172'800'000, "2", "Days"},
    };
    const S texts = S::of(&_texts);
    for (const Case& c : cases) {
        // The number and the unit are produced by separate calls, and each is checked for the same
        // input.
        EXPECT_EQ(UserController::getFreeTime1(c.ms), QString::fromUtf8(c.number)) << c.ms;
        EXPECT_EQ(UserController::getFreeTime2(c.ms, texts), QString::fromUtf8(c.unit)) << c.ms;
    }
}

TEST_F(UserControllerTest, OnlyANewGrantRefreshesTheAccountAndShowsTheRewardDialog) {
    UserController& user = makeSignedInUser();
    ASSERT_TRUE(arrived(kUser, 1));
    const qsizetype accountFetches = count(kUser);

    // Each reply is in before the next request goes: the last one's dialog shows that the
    // earlier ones were handled.
    qsizetype asked = 0;
    // Each reply grants an hour per quantity plus one hour. Quantity 0 gives 3,600,000, 2 gives
    // 10,800,000 and 1 gives 7,200,000, and the single reward expected below is 7,200,000.
    for (const qint64 quantity : {0, 2, 1}) {
        answer(kFreeTime, {{"quantity", quantity}, {"time", 3'600'000 * (quantity + 1)}});
        user.getFreeTime();
        // Waiting for each request before starting the next keeps the replies in the order 0, 2,
        // 1.
        ASSERT_TRUE(arrived(kFreeTime, ++asked));
    }
    ASSERT_TRUE(waitUntil([&] { return !_shell.rewards.empty(); }));
    EXPECT_EQ(_shell.rewards, std::vector<qint64>{7'200'000});
    // Exactly one account refresh beyond those made before, matching the one dialog shown.
    ASSERT_TRUE(arrived(kUser, accountFetches + 1));
    EXPECT_EQ(count(kUser), accountFetches + 1);

    // Without a session nothing is asked.
    GlobalData::appData().token = QString();
    user.getFreeTime();
    EXPECT_EQ(count(kFreeTime), asked);
}

TEST_F(UserControllerTest, TheUpdateCheckSendsTheVersionAndTheInterfaceLanguage) {
    // The interface language sent as languageCode comes from currentLocale, not from the system
    // locale seam.
    GlobalData::appData().currentLocale = QStringLiteral("de");
    makeCommon();
    UserController& user = makeSignedInUser();
    answer(kVersion, {{"hasNewVersion", false}});

    user.checkUpdate(true);
    ASSERT_TRUE(arrived(kVersion, 1));
    const StandInJson body = requestsTo(kVersion)[0].jsonBody();
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"appVersion", "appBuild", "flavor", "osType",
                                                      "languageCode", "countryCode"}));
    EXPECT_EQ(body, (StandInJson{{"appVersion", "1.0.3"},
                                 {"appBuild", 12},
                                 {"flavor", "Macos"},
                                 {"osType", "Macos"},
                                 {"languageCode", "de"},
                                 {"countryCode", "us"}}));

    // A build number that is no number is sent as null.
    _platform.record().package.buildNumber = QStringLiteral("12b");
    // The old controller is removed so that a fresh one, built after the change, sends the check.
    ServiceRegistry::instance().remove<UserController>();
    UserController& again = makeSignedInUser();
    again.checkUpdate(false);
    ASSERT_TRUE(arrived(kVersion, 2));
    EXPECT_TRUE(requestsTo(kVersion)[1].jsonBody()["appBuild"].is_null());
}

TEST_F(UserControllerTest, TheUpdateCheckShowsTheDialogTheLatestNoticeOrNothing) {
    UserController& user = makeSignedInUser();

    // No new version: silent from the main page, a notice from the settings. The notice of
    // the second check also shows that the first one showed none.
    answer(kVersion, {{"hasNewVersion", false}});
    // A check from the main page with no new version shows nothing. The notice of the following
    // settings check is the only toast, which confirms this.
    user.checkUpdate(false);
    ASSERT_TRUE(arrived(kVersion, 1));
    user.checkUpdate(true);
    ASSERT_TRUE(waitUntil([&] { return !_toasts.empty(); }));
    EXPECT_EQ(_toasts, std::vector<QString>{QStringLiteral("It is already the latest version")});
    EXPECT_TRUE(_shell.prompts.empty());

    // A new version without a word on forcing: the dialog, which stays open while the
    // updater takes the feed and, 100 ms later, checks.
    answer(kVersion, {{"newAppVersion", "2.0.0"},
                      {"updateContent", "Faster connects"},
                      {"hasNewVersion", true},
                      {"appUrl", "https://updates.example/feed.xml"}});
    user.checkUpdate(false);
    ASSERT_TRUE(waitUntil([&] { return _shell.prompts.size() == 1; }));
    // The shell records each prompt it was asked to show, with its request and whether it is still
    // showing.
    const auto prompt = _shell.prompts[0];
    EXPECT_EQ(prompt->request.title, QStringLiteral("New version available v2.0.0"));
    EXPECT_EQ(prompt->request.content, QStringLiteral("Faster connects"));
    EXPECT_EQ(prompt->request.headerImage, UserController::kUpdateHeaderImage);
    EXPECT_FALSE(prompt->request.forced);
    EXPECT_EQ(prompt->request.confirmText, QStringLiteral("Update"));
    // The controller keeps the dialog it opened, and it is the same object the shell shows.
    EXPECT_EQ(user.updateDialog(), prompt);
    // Confirming passes appUrl to the updater as the feed and then starts one update check,
    // counted by updateChecks.
    prompt->request.onConfirm();
    ASSERT_TRUE(waitUntil([&] { return _platform.record().updateChecks == 1; }));
    EXPECT_EQ(_platform.record().feedUrl, QStringLiteral("https://updates.example/feed.xml"));
    // The reply did not say whether the update is forced, and the dialog stays open as for a
    // forced one.
    EXPECT_TRUE(prompt->showing);

    // Not forced: the confirm button lets the dialog go first.
    answer(kVersion, {{"newAppVersion", "2.0.1"}, {"isForce", false}, {"hasNewVersion", true}});
    user.checkUpdate(false);
    ASSERT_TRUE(waitUntil([&] { return _shell.prompts.size() == 2; }));
    _shell.prompts[1]->request.onConfirm();
    ASSERT_TRUE(waitUntil([&] { return _platform.record().updateChecks == 2; }));
    // With isForce false, confirming closes the dialog before the updater check runs.
    EXPECT_FALSE(_shell.prompts[1]->showing);
    // This reply has no appUrl, and the feed recorded for the updater is empty.
    EXPECT_EQ(_platform.record().feedUrl, QString());

    // Forced: the dialog says so and stays.
    answer(kVersion, {{"newAppVersion", "3.0.0"}, {"isForce", true}, {"hasNewVersion", true}});
    user.checkUpdate(false);
    ASSERT_TRUE(waitUntil([&] { return _shell.prompts.size() == 3; }));
    // Only this reply sets isForce true, and the request carries it as forced.
    EXPECT_TRUE(_shell.prompts[2]->request.forced);
    _shell.prompts[2]->request.onConfirm();
    ASSERT_TRUE(waitUntil([&] { return _platform.record().updateChecks == 3; }));
    // A forced dialog is still showing after confirm, unlike the one with isForce false.
    EXPECT_TRUE(_shell.prompts[2]->showing);
}

TEST_F(UserControllerTest, AFailedUpdateCheckIsShownWhenAskedForAndLoggedOtherwise) {
    UserController& user = makeSignedInUser();
    refuse(kVersion, QStringLiteral("version service down"));
    user.checkUpdate(false);
    ASSERT_TRUE(
        waitUntil([&] { return !logLines(QStringLiteral("checkUpdate failed")).isEmpty(); }));
    EXPECT_TRUE(_toasts.empty());
    user.checkUpdate(true);
    ASSERT_TRUE(waitUntil([&] { return !_toasts.empty(); }));
    EXPECT_EQ(_toasts, std::vector<QString>{QStringLiteral("version service down")});
    // The failure of the check asked for shows a toast and adds no second log line.
    EXPECT_EQ(logLines(QStringLiteral("checkUpdate failed")).size(), 1);
}

TEST_F(UserControllerTest, SignOutAndDeletionMoveOnOnlyWhenTheyWorked) {
    UserController& user = makeSignedInUser();
    CommonController& common = makeCommon();
    const auto onAccountPage = [&] {
        common.toPage(QStringLiteral("account"));
        // Index 2 is the account page. The checks below use it to see whether a sign-out left the
        // page.
        ASSERT_EQ(common.pageIndex(), 2);
    };

    // A failed sign-out is shown; the session and the page stay.
    onAccountPage();
    refuse(kLogin, QStringLiteral("try again later"));
    runTask(user.logout());
    EXPECT_EQ(_toasts, std::vector<QString>{QStringLiteral("try again later")});
    EXPECT_EQ(common.pageIndex(), 2);
    EXPECT_EQ(GlobalData::appData().token, QStringLiteral("stored-token"));
    // The loading overlay was shown once and is closed again, even though the sign-out failed.
    EXPECT_EQ(_shell.loadingShown, 1);
    EXPECT_EQ(_shell.loadingOpen, 0);

    // A sign-out that works takes the new (guest) session and shows the home page.
    answer(kLogin, signInReply(kGuestToken));
    runTask(user.logout());
    EXPECT_EQ(GlobalData::appData().token, kGuestToken);
    // Index 0 is the home page, which the sign-out moves to once the new guest session is taken.
    EXPECT_EQ(common.pageIndex(), 0);
    const StandInJson body = requestsTo(kLogin).back().jsonBody();
    // A sign-out is itself a sign-in request of type "logout" for the device GUID, and its reply
    // becomes the new session.
    EXPECT_EQ(body["loginType"], "logout");
    EXPECT_EQ(body["account"], _platform.record().device.deviceGuid.toStdString());

    // Deletion: a failure is shown and nothing else happens; a success builds a new main page.
    refuse(kLogin, QStringLiteral("not now"));
    runTask(user.loginDelete());
    EXPECT_EQ(_toasts.back(), QStringLiteral("not now"));
    // mainPageReplacements stays 0 after a failed deletion and becomes 1 only after one that
    // worked.
    EXPECT_EQ(_shell.mainPageReplacements, 0);
    answer(kLogin, signInReply(QStringLiteral("after-delete")));
    runTask(user.loginDelete());
    EXPECT_EQ(_shell.mainPageReplacements, 1);
    EXPECT_EQ(GlobalData::appData().token, QStringLiteral("after-delete"));
    EXPECT_EQ(requestsTo(kLogin).back().jsonBody()["loginType"], "delete");
    // Four overlays, one for each of the two sign-outs and the two deletions, all closed again.
    EXPECT_EQ(_shell.loadingShown, 4);
    EXPECT_EQ(_shell.loadingOpen, 0);
}

// A sign-out or a deletion leaves nothing of the account that went: neither what the
// controller holds nor a reply for that account that comes back after it.
TEST_F(UserControllerTest, ANewSessionForgetsTheEarlierAccountAndDropsItsLateReplies) {
    const Json registered = {
        {"id", 7}, {"eid", 9}, {"role", "email"}, {"level", 1}, {"email", "ana@example.com"}};
    const Json device = {{"device", {{"eid", 9}}}};
    const Json threeSessions = {{"maxClient", 3}, {"list", Json::array({device, device, device})}};
    const Json twoMessages = {{"list", Json::array({{{"id", 1}}, {{"id", 2}}})}};
    const Json guest = {{"id", 8}, {"eid", 10}, {"role", "guest"}, {"level", 0}};
    answer(kUser, registered, "GET");
    answer(kSessions, threeSessions, "GET");
    answer(kMessages, twoMessages, "GET");
    answer(kFreeTime, {{"quantity", 0}, {"time", 0}});
    makeCommon();
    UserController& user = makeSignedInUser();
    ASSERT_TRUE(waitUntil(
        [&] { return user.userSession().list.size() == 3 && user.messageList().size() == 2; }));

    for (const char* loginType : {"logout", "delete"}) {
        SCOPED_TRACE(loginType);
        // A refresh of the account under way when it goes, whose replies come back late; the
        // guest's own account has sessions but no message list.
        using test::ScriptedReply;
        // The first account reply is the registered one held back 300 ms, and the next is the
        // guest's own. A late reply for the old account can therefore arrive after the sign-out.
        _backend.route(
            kUser,
            {ScriptedReply::envelope(registered).after(300ms), ScriptedReply::envelope(guest)},
            "GET");
        _backend.route(kMessages,
                       {ScriptedReply::envelope(twoMessages).after(300ms),
                        ScriptedReply::envelope(Json::object())},
                       "GET");
        answer(kSessions, {{"maxClient", 1}, {"list", Json::array({device})}}, "GET");
        user.getData();
        // Both delayed requests have gone out before the sign-out starts, so their replies are
        // still under way when the session changes.
        ASSERT_TRUE(waitUntil([&] { return count(kUser) > 0 && count(kMessages) > 0; }));
        // Clearing the recorded requests here means the requests recorded after it come from the
        // sign-out or the deletion.
        _backend.clearRequests();

        answer(kLogin, signInReply(kGuestToken), "POST");
        if (std::string_view(loginType) == "logout") {
            runTask(user.logout());
        } else {
            runTask(user.loginDelete());
        }
        // Everything the controller and GlobalData held for the account is already cleared when
        // the call returns, before any reply for the guest arrives.
        EXPECT_EQ(user.userData(), UserData());
        EXPECT_TRUE(user.userSession().list.empty());
        EXPECT_TRUE(user.messageList().empty());
        EXPECT_FALSE(user.hasNewMsg());
        EXPECT_EQ(GlobalData::appData().userData, UserData());
        EXPECT_TRUE(GlobalData::appData().userSession.list.empty());

        // The guest's sessions come at once, not five seconds after the last fetch.
        ASSERT_TRUE(waitUntil([&] { return user.userSession().list.size() == 1; }));
        // Long after the late replies have come back, the guest's account is still the one.
        QTest::qWait(500);  // that the late replies change nothing only a time can show
        EXPECT_EQ(user.userData().role, QStringLiteral("guest"));
        EXPECT_FALSE(user.isLogin());
        EXPECT_TRUE(user.messageList().empty());
        EXPECT_EQ(user.userSession().list.size(), 1u);

        // Back to the account for the next round.
        answer(kUser, registered, "GET");
        answer(kSessions, threeSessions, "GET");
        answer(kMessages, twoMessages, "GET");
        answer(kLogin, signInReply(QStringLiteral("account-token")), "POST");
        // The sign-in restores the registered account, with three sessions and two messages, for
        // the next pass of the loop.
        runTask(
            user.loginUsername(QStringLiteral("ana@example.com"), QStringLiteral("secret"), true));
        ASSERT_TRUE(waitUntil([&] {
            return user.isLogin() && user.userSession().list.size() == 3 &&
                   user.messageList().size() == 2;
        }));
    }
}

TEST_F(UserControllerTest, SignInWithEmailChecksItsFieldsAndSendsThemAsTyped) {
    UserController& user = makeSignedInUser();
    CommonController& common = makeCommon();
    common.toPage(QStringLiteral("login"));

    // Empty fields are refused before any request is sent, with the username checked first.
    EXPECT_FALSE(runTask(user.loginUsername(QString(), QString(), true)));
    EXPECT_FALSE(runTask(user.loginUsername(QStringLiteral("a@example.com"), QString(), true)));
    EXPECT_EQ(_toasts, (std::vector<QString>{QStringLiteral("Username can not empty"),
                                             QStringLiteral("Password can not empty")}));
    EXPECT_EQ(count(kLogin), 0);

    refuse(kLogin, QStringLiteral("wrong password"));
    // Whitespace is neither trimmed nor refused: " " and "  " are sent as typed, and the backend's
    // refusal is shown.
    EXPECT_FALSE(runTask(user.loginUsername(QStringLiteral(" "), QStringLiteral("  "), true)));
    EXPECT_EQ(_toasts.back(), QStringLiteral("wrong password"));
    // Index 4 is the login page, which a failed sign-in does not leave.
    EXPECT_EQ(common.pageIndex(), 4);

    answer(kLogin, signInReply(QStringLiteral("email-token")));
    EXPECT_TRUE(runTask(
        user.loginUsername(QStringLiteral("a@example.com"), QStringLiteral("secret"), false)));
    EXPECT_EQ(common.pageIndex(), 0);
    EXPECT_EQ(GlobalData::appData().token, QStringLiteral("email-token"));

    const QList<test::RecordedRequest> logins = requestsTo(kLogin);
    ASSERT_EQ(logins.size(), 2);
    const StandInJson blanks = logins[0].jsonBody();
    EXPECT_EQ(keysOf(blanks),
              (std::vector<std::string>{"loginType", "account", "password", "device", "referrer"}));
    EXPECT_EQ(blanks["loginType"], "email");
    EXPECT_EQ(blanks["account"], " ");
    EXPECT_EQ(blanks["password"], "  ");
    // The third argument picks the kind: true sends "email", and false, used here, sends
    // "regEmail".
    EXPECT_EQ(logins[1].jsonBody()["loginType"], "regEmail");
}

TEST_F(UserControllerTest, ThirdPartyAndQrCodeSignInsSendTheirKindAndShowTheHomePage) {
    UserController& user = makeSignedInUser();
    CommonController& common = makeCommon();
    answer(kLogin, signInReply(QStringLiteral("new-token")));
    struct Case {
        // Each case holds a sign-in call and the body fields expected from it once device and
        // referrer are removed.
        std::function<void()> signIn;
        StandInJson expected;
    };
    const Case cases[] = {
        {[&] {
             user.loginGoogleOrApple(QStringLiteral("id-token"), QStringLiteral("access"),
                                     QStringLiteral("g@example.com"), true);
         },
         {{"loginType", "google"},
          {"account", "id-token"},
          {"password", "access"},
          {"email", "g@example.com"}}},
        {[&] {
             user.loginGoogleOrApple(QStringLiteral("code"), QStringLiteral("apple-id"),
                                     QStringLiteral("a@example.com"), false);
         },
         {{"loginType", "mac"},
          {"account", "code"},
          {"password", "apple-id"},
          {"email", "a@example.com"}}},
        {[&] { user.loginQrCode(QStringLiteral("check-token")); },
         {{"loginType", "qrcode"}, {"account", "check-token"}}},
    };
    int closed = 0;
    for (const Case& c : cases) {
        common.toPage(QStringLiteral("login"));
        // These calls are not awaited, so the overlay closing once more marks the end of each
        // sign-in.
        c.signIn();
        ASSERT_TRUE(waitUntil([&] { return _shell.loadingClosed == closed + 1; }));
        ++closed;
        StandInJson body = requestsTo(kLogin).back().jsonBody();
        EXPECT_EQ(body["device"]["uuid"], _platform.record().device.deviceGuid.toStdString());
        EXPECT_EQ(body["referrer"], "Macos");
        // Device and referrer are checked above and removed, so the comparison covers the
        // remaining fields exactly.
        body.erase("device");
        body.erase("referrer");
        EXPECT_EQ(body, c.expected);
        EXPECT_EQ(common.pageIndex(), 0);
    }
}

TEST_F(UserControllerTest, WebPagesOpenOnlyWebAddressesAndTheTopUpLinkStaysOutOfTheLog) {
    GlobalData::appData().currentLocale = QStringLiteral("de");
    UserController& user = makeSignedInUser();
    const QString secret = QStringLiteral("secret-web-token");
    struct Case {
        Json reply;
        bool recharge;
        const char* opened;  // nullptr: nothing is opened
    };
    // A top-up opens only an https "recharge" link, with mylang from the interface language
    // appended. Support opens only an https "help" link, unchanged. A link under the other key, an
    // empty link, or a javascript, file or mailto link opens nothing.
    const Case cases[] = {
        {{{"recharge", "https://pay.example/top-up?token=secret-web-token"}},
         true,
         "https://pay.example/top-up?token=secret-web-token&mylang=de"},
        {{{"help", "https://help.example/faq"}}, true, nullptr},
        {{{"recharge", ""}}, true, nullptr},
        {{{"recharge", "javascript:alert(1)//?token=secret-web-token"}}, true, nullptr},
        {{{"recharge", "file:///etc/passwd?token=secret-web-token"}}, true, nullptr},
        {{{"help", "https://help.example/faq?a=1"}}, false, "https://help.example/faq?a=1"},
        {{{"recharge", "https://pay.example/"}}, false, nullptr},
        {{{"help", "mailto:help@example.com"}}, false, nullptr},
    };
    std::vector<QUrl> expected;
    int closed = 0;
    for (const Case& c : cases) {
        // The reply for each case replaces the one before, so each call sees only its own case.
        answer(kWebToken, c.reply);
        c.recharge ? user.toRecharge() : user.toSupport();
        // The overlay closing marks the end of each call. The URLs opened so far are compared
        // after every one.
        ASSERT_TRUE(waitUntil([&] { return _shell.loadingClosed == closed + 1; }));
        ++closed;
        if (c.opened) {
            expected.emplace_back(QString::fromUtf8(c.opened));
        }
        EXPECT_EQ(_platform.record().openedUrls, expected) << c.reply.dump();
    }
    // The web-token request is posted with an empty JSON object as its body.
    EXPECT_EQ(requestsTo(kWebToken)[0].jsonBody(), StandInJson::object());
    // The recharge links carry the token in their query, and it appears nowhere in the log.
    EXPECT_FALSE(logText().contains(secret));
    // Six of the eight cases open nothing, and each of them leaves one log line.
    EXPECT_EQ(logLines(QStringLiteral("nothing opened")).size(), 6);

    refuse(kWebToken, QStringLiteral("no links today"));
    user.toRecharge();
    ASSERT_TRUE(waitUntil([&] { return _shell.loadingClosed == closed + 1; }));
    EXPECT_EQ(_toasts, std::vector<QString>{QStringLiteral("no links today")});
    EXPECT_EQ(_shell.loadingOpen, 0);
}

TEST_F(UserControllerTest, MessagesCarryTheReadMarksKeptOnThisMachine) {
    // The read marks stored on this machine start with a repeated 3.
    GlobalData::appData().readMsgIds = {3, 3, 8};
    answer(kMessages, {{"list", {{{"id", 3}}, {{"id", 4}, {"type", 1}}, {{"title", "no id"}}}}});
    UserController& user = makeSignedInUser();
    ASSERT_TRUE(waitUntil([&] { return user.messageList().size() == 3; }));
    const auto readFlags = [&] {
        std::vector<bool> flags;
        for (const MessageItem& message : user.messageList()) {
            flags.push_back(message.isRead.value_or(false));
        }
        return flags;
    };
    // Only message 3 is in the read marks. Message 4 and the message without an id count as
    // unread.
    EXPECT_EQ(readFlags(), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(user.hasNewMsg());

    // Reading fetches again; repeats go, the message without id stays unread.
    user.read(4);
    user.read(4);
    user.read(0);
    // The repeated 3 is gone and 4 is added once, while 0 is not added at all.
    EXPECT_EQ(GlobalData::appData().readMsgIds, (std::vector<qint64>{3, 8, 4}));
    ASSERT_TRUE(arrived(kMessages, 3));
    ASSERT_TRUE(waitUntil([&] { return readFlags() == std::vector<bool>{true, true, false}; }));
    // The message without an id can never be marked read, so there is still something new.
    EXPECT_TRUE(user.hasNewMsg());

    // A reply without a list keeps what is there.
    answer(kMessages, Json::object());
    user.getMessage();
    ASSERT_TRUE(arrived(kMessages, 4));
    answer(kMessages, {{"list", {{{"id", 3}}}}});
    user.getMessage();
    ASSERT_TRUE(waitUntil([&] { return user.messageList().size() == 1; }));
    // With only message 3 left, and it read, nothing new remains.
    EXPECT_FALSE(user.hasNewMsg());
}

TEST_F(UserControllerTest, KickingOutADeviceSendsItsIdAndShowsARefusal) {
    answer(kSessions, {{"maxClient", 2}, {"list", Json::array()}});
    UserController& user = makeSignedInUser();
    UserSessionItem session;
    session.device = SessionDevice();
    session.device->eid = 42;

    // A null answer stands for a kick-out that worked, and it is followed by a new sessions fetch.
    answer(kKickOut, nullptr);
    user.kickOut(session);
    ASSERT_TRUE(arrived(kSessions, 1));
    EXPECT_EQ(requestsTo(kKickOut)[0].jsonBody(), (StandInJson{{"eid", 42}}));

    refuse(kKickOut, QStringLiteral("cannot kick yourself"));
    // A session without a device sends a null eid, and the backend's refusal becomes the toast.
    user.kickOut(UserSessionItem());
    ASSERT_TRUE(waitUntil([&] { return !_toasts.empty(); }));
    EXPECT_EQ(requestsTo(kKickOut)[1].jsonBody(), (StandInJson{{"eid", nullptr}}));
    EXPECT_EQ(_toasts, std::vector<QString>{QStringLiteral("cannot kick yourself")});
}

TEST_F(UserControllerTest, ThePublicAddressCompletesTheDeviceDescriptor) {
    _backend.route("/v1/geoIp", {ScriptedReply::json({{"code", 0},
                                                      {"data",
                                                       {{"ip", "203.0.113.9"},
                                                        {"country", "Austria"},
                                                        {"countryCode", "AT"},
                                                        {"region", "Vienna"},
                                                        {"city", "Vienna"},
                                                        {"isp", "Example Net"},
                                                        {"lat", 48.2},
                                                        {"lon", 16.37}}}})});
    makeSignedInUser();
    const UserDevice& device = GlobalData::appData().userDevice;
    // The lookup runs in the background after construction, so this waits for the address to land
    // in the device descriptor.
    ASSERT_TRUE(waitUntil([&] { return device.ipAddress == QStringLiteral("203.0.113.9"); }));
    EXPECT_EQ(device.country, QStringLiteral("Austria"));
    EXPECT_EQ(device.countryCode, QStringLiteral("AT"));
    EXPECT_EQ(device.region, QStringLiteral("Vienna"));
    EXPECT_EQ(device.city, QStringLiteral("Vienna"));
    EXPECT_EQ(device.isp, QStringLiteral("Example Net"));
    EXPECT_DOUBLE_EQ(device.lat, 48.2);
    EXPECT_DOUBLE_EQ(device.lon, 16.37);
}

TEST_F(UserControllerTest, ALocationBeyondAShortLineNeverReachesTheDeviceHeader) {
    // What an attacker on the path of the plain-HTTP service could answer, here from the last
    // source: a city of 4 KiB.
    _backend.route("/v1/geoIp", {ScriptedReply::json({{"code", 0},
                                                      {"data",
                                                       {{"ip", "203.0.113.9"},
                                                        {"countryCode", "AT"},
                                                        {"city", std::string(4 * 1024, 'c')}}}})});
    makeSignedInUser();
    // The warning is awaited because the lookup finishes after construction.
    ASSERT_TRUE(waitUntil([&] { return !logLines(QStringLiteral("ip lookup geoIp")).isEmpty(); }));
    EXPECT_EQ(logLines(QStringLiteral("ip lookup geoIp")),
              QStringList{QStringLiteral("WARN ip lookup geoIp failed: the answer of the "
                                         "backend's /v1/geoIp holds a city longer than 128 "
                                         "characters or not on one line")});
    const UserDevice& device = GlobalData::appData().userDevice;
    EXPECT_EQ(device.city, QString());
    // The oversized answer is dropped as a whole, so even its address is not kept.
    EXPECT_EQ(device.ipAddress, QString());

    _backend.clearRequests();
    runTask(test::outcomeOf(AppApi::getMessage()));
    // The header named "device" is read from the next message request, and its size is checked
    // against 1024 bytes.
    const std::optional<QByteArray> header = requestsTo(kMessages).value(0).header("device");
    ASSERT_TRUE(header.has_value());
    EXPECT_LT(header->size(), 1024);
}

TEST_F(UserControllerTest, ASignInTokenThatWouldBeginAHeaderOfItsOwnIsRefused) {
    UserController& user = makeSignedInUser();
    makeCommon().toPage(QStringLiteral("login"));
    // The token in the sign-in reply holds a CR LF followed by text shaped like a header line.
    answer(kLogin, signInReply(QStringLiteral("new-token\r\nX-Injected: 1")));

    EXPECT_FALSE(
        runTask(user.loginUsername(QStringLiteral("a@example.com"), QStringLiteral("pw"), true)));

    // The token in the reply is refused, and the stored token stays in place.
    EXPECT_EQ(GlobalData::appData().token, QStringLiteral("stored-token"));
    ASSERT_EQ(_toasts.size(), 1u);
    EXPECT_TRUE(_toasts.front().contains(QStringLiteral("\"data.token\"")))
        << _toasts.front().toStdString();
    runTask(test::outcomeOf(AppApi::getMessage()));
    // Every request sent, sign-in included, is checked for the extra header and for the stored
    // token.
    for (const test::RecordedRequest& sent : _backend.requests()) {
        EXPECT_FALSE(sent.header("x-injected").has_value()) << sent.path.toStdString();
        EXPECT_EQ(sent.header("authorization"), "Bearer stored-token") << sent.path.toStdString();
    }
}

TEST_F(UserControllerTest, AnErrorPageMegabytesLongLeavesAShortToastAndShortLogLines) {
    // An 8 MiB error page that begins with text shaped like a bearer header.
    const QByteArray page =
        "Authorization: Bearer s3cr3t-token\r\n\r\n" + QByteArray(8 * 1024 * 1024, 'x');
    _backend.route(kLogin, {ScriptedReply::text(page, 500)});
    // No stored token, so the guest sign-in meets the same 500 page first and is logged once.
    UserController& user = makeUser();
    runTask(user.loginGuestAndWait());
    makeCommon().toPage(QStringLiteral("login"));
    EXPECT_FALSE(
        runTask(user.loginUsername(QStringLiteral("a@example.com"), QStringLiteral("pw"), true)));

    ASSERT_EQ(_toasts.size(), 1u);
    // The toast is cut to kMaxMessageLength plus at most one more character.
    EXPECT_LE(_toasts.front().size(), ApiError::kMaxMessageLength + 1);
    ASSERT_EQ(logLines(QStringLiteral("loginGuest failed")).size(), 1);
    const QString log = logText();
    EXPECT_FALSE(log.contains(QStringLiteral("s3cr3t")));
    // The whole log stays under 16 KiB and each line under 1024 characters, even though the page
    // was logged and shown once each.
    EXPECT_LT(log.size(), 16 * 1024);
    for (const QString& line : log.split(u'\n')) {
        EXPECT_LT(line.size(), 1024) << line.left(200).toStdString();
    }
}

TEST_F(UserControllerTest, ASystemLocaleWithoutCountryIsLoggedAndLeavesTheFieldsUnset) {
    // Set before the controller is built, since the locale seam is read at construction.
    _seams.systemLocale = [] { return QLocale::c(); };
    makeSignedInUser();
    EXPECT_FALSE(GlobalData::appData().userDevice.language.has_value());
    EXPECT_EQ(logLines(QStringLiteral("locale read failed")).size(), 1);
}

TEST_F(UserControllerTest, ComingBackToTheForegroundRefreshesAccountAndMessages) {
    makeSignedInUser();
    ASSERT_TRUE(arrived(kUser, 1));
    ASSERT_TRUE(arrived(kMessages, 1));
    // A UserUpdate fired on the event bus makes the controller fetch the account and the messages
    // once more.
    GlobalData::eventBus().fire(UserUpdate());
    EXPECT_TRUE(arrived(kUser, 2));
    EXPECT_TRUE(arrived(kMessages, 2));
}

}  // namespace
}  // namespace tolvex
