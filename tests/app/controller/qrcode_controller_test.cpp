#include "controller/qrcode_controller.h"

#include <chrono>
#include <memory>
#include <vector>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "di/service_registry.h"
#include "support/controllers/sign_in_test_base.h"
#include "support/manual_timers.h"

namespace tolvex {
namespace {

using test::ManualTimers;
using test::StandInJson;
using test::waitUntil;

constexpr char kCode[] = "/v1/getLoginQrCode";
constexpr char kCheck[] = "/v1/checkLoginQrCode";
constexpr auto kPeriodic = ManualTimers::Kind::periodic;

const Json kCodeReply = {{"checkToken", "check-1"}, {"url", "https://tolvex.com/qr/check-1"}};

class QrCodeControllerTest : public test::SignInTestBase {
protected:
    // Its poll ticks only when the test fires it.
    QrCodeController& makeQr() {
        return *ServiceRegistry::instance().put(
            std::make_unique<QrCodeController>(QrCodeController::kPollPeriod, _poll));
    }
    // Asks for a code and waits until it came and the poll runs.
    void getCode(QrCodeController& qr) {
        qr.getData();
        ASSERT_TRUE(waitUntil([&] { return qr.isPolling(); }));
    }
    // `count` ticks of the poll, one check each, all sent before any answer is read.
    void tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(_poll->fire(kPeriodic)) << "the poll does not run";
        }
    }
    qsizetype checks() const { return requestsTo(kCheck).size(); }
    QList<test::RecordedRequest> qrSignIns() const { return signIns({"qrcode"}); }

    std::shared_ptr<ManualTimers> _poll = std::make_shared<ManualTimers>();
};

TEST_F(QrCodeControllerTest, TwoEmptyChecksThenAUserGiveExactlyOneSignInWithTheCheckToken) {
    answer(kCode, kCodeReply);
    // The last reply repeats for every later check, so each check after the approval names the
    // user too.
    _backend.route(kCheck,
                   {test::ScriptedReply::envelope({{"isExpired", false}}),
                    test::ScriptedReply::envelope({{"isExpired", false}, {"userId", 0}}),
                    test::ScriptedReply::envelope({{"isExpired", false}, {"userId", 123}})});

    QrCodeController& qr = makeQr();
    EXPECT_TRUE(qr.url().isEmpty());
    getCode(qr);
    EXPECT_EQ(qr.url(), QStringLiteral("https://tolvex.com/qr/check-1"));
    EXPECT_EQ(qr.checkToken(), QStringLiteral("check-1"));
    // The first check one period after the code, not at once.
    EXPECT_EQ(_poll->armed(kPeriodic), std::vector{QrCodeController::kPollPeriod});
    EXPECT_EQ(checks(), 0);

    // Each answer without a user is drawn, and the poll goes on.
    QSignalSpy changes(&qr, &QrCodeController::changed);
    for (int answered = 1; answered <= 2; ++answered) {
        SCOPED_TRACE(answered);
        tick();
        ASSERT_TRUE(waitUntil([&] { return changes.count() == answered; }));
        EXPECT_TRUE(qr.isPolling());
        EXPECT_EQ(_shell.rootPops, 0);
    }

    // Three checks in flight at once, each answered with the user: one sign-in.
    tick(3);
    ASSERT_TRUE(waitUntil([&] { return !qrSignIns().isEmpty(); }));
    EXPECT_FALSE(qr.isPolling());
    EXPECT_FALSE(_poll->fire(kPeriodic));
    ASSERT_TRUE(waitUntil([&] { return checks() == 5; }));
    QTest::qWait(200);  // the other two answers: that they change nothing only a time can show
    const auto signIns = qrSignIns();
    ASSERT_EQ(signIns.size(), 1);
    EXPECT_EQ(signIns[0].jsonBody()["account"], "check-1");
    EXPECT_EQ(_shell.rootPops, 1);
    for (const auto& check : requestsTo(kCheck)) {
        EXPECT_EQ(check.jsonBody(), (StandInJson{{"checkToken", "check-1"}}));
    }
}

TEST_F(QrCodeControllerTest, AFailedRequestShowsErrorAndRefreshBringsACodeAndThePoll) {
    struct Case {
        const char* name;
        test::ScriptedReply failure;
        const char* logged;
    };
    const Case cases[] = {
        {"refused", test::ScriptedReply::envelope(nullptr, 1, QStringLiteral("busy")), "busy"},
        {"token not a text", test::ScriptedReply::envelope({{"checkToken", 7}, {"url", "u"}}),
         "checkToken"},
        {"no url", test::ScriptedReply::envelope({{"checkToken", "t"}}), "url"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceRegistry::instance().remove<QrCodeController>();
        clearLog();
        _backend.route(kCode, {c.failure, test::ScriptedReply::envelope(kCodeReply)});
        answer(kCheck, {{"isExpired", false}});
        QrCodeController& qr = makeQr();
        qr.getData();
        ASSERT_TRUE(waitUntil([&] { return qr.url() == QrCodeController::kErrorUrl; }));
        EXPECT_TRUE(qr.needsRefresh());
        EXPECT_FALSE(qr.isPolling());
        const QStringList lines = logLines(QStringLiteral("getLoginQrCode failed"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].contains(QString::fromLatin1(c.logged))) << lines[0].toStdString();

        qr.getData();  // Refresh
        ASSERT_TRUE(waitUntil([&] { return qr.url() == u"https://tolvex.com/qr/check-1"; }));
        EXPECT_FALSE(qr.needsRefresh());
        EXPECT_TRUE(qr.isPolling());
    }
}

TEST_F(QrCodeControllerTest, AnExpiredCodeStopsThePollAndAsksForRefresh) {
    answer(kCode, kCodeReply);
    answer(kCheck, {{"isExpired", true}, {"userId", 0}});
    QrCodeController& qr = makeQr();
    getCode(qr);
    tick();
    ASSERT_TRUE(waitUntil([&] { return qr.isExpired(); }));
    EXPECT_FALSE(qr.isPolling());
    EXPECT_TRUE(qr.needsRefresh());
    EXPECT_FALSE(_poll->fire(kPeriodic));
    EXPECT_TRUE(qrSignIns().isEmpty());

    answer(kCheck, {{"isExpired", false}});
    getCode(qr);
    EXPECT_FALSE(qr.isExpired());
    EXPECT_FALSE(qr.needsRefresh());
}

TEST_F(QrCodeControllerTest, AHiddenPageIsNotPolledAndAFailedCheckDoesNotEndThePoll) {
    answer(kCode, kCodeReply);
    // No "isExpired": a failed check, logged; the poll goes on.
    answer(kCheck, {{"userId", 0}});
    QrCodeController& qr = makeQr();
    getCode(qr);
    tick();
    ASSERT_TRUE(
        waitUntil([&] { return !logLines(QStringLiteral("checkLoginQrCode failed")).isEmpty(); }));
    EXPECT_TRUE(qr.isPolling());

    qr.setPageVisible(false);
    EXPECT_FALSE(qr.isPolling());
    EXPECT_FALSE(_poll->fire(kPeriodic));
    // Shown again: the next check a whole period later.
    qr.setPageVisible(true);
    EXPECT_TRUE(qr.isPolling());
    EXPECT_EQ(_poll->armed(kPeriodic).size(), 2u);
    tick();
    EXPECT_TRUE(waitUntil([&] { return checks() == 2; }));
}

TEST_F(QrCodeControllerTest, ClosingStopsThePollButACheckInFlightThatNamesAUserStillSignsIn) {
    answer(kCode, kCodeReply);
    answer(kCheck, {{"isExpired", false}, {"userId", 123}});
    QrCodeController& qr = makeQr();
    getCode(qr);
    tick();
    // Closed before the loop turns, so the check is still on its way.
    ServiceRegistry::instance().remove<QrCodeController>();
    EXPECT_EQ(_poll->activeCount(kPeriodic), 0);

    ASSERT_TRUE(waitUntil([&] { return !qrSignIns().isEmpty(); }));
    EXPECT_EQ(checks(), 1);
    EXPECT_EQ(qrSignIns().size(), 1);
}

}  // namespace
}  // namespace tolvex
