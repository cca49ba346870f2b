#include "controller/qrcode_controller.h"

#include <chrono>
#include <memory>

#include <QTest>

#include <gtest/gtest.h>

#include "di/service_registry.h"
#include "support/controllers/sign_in_test_base.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::ScriptedReply;
using test::StandInJson;
using test::waitUntil;

constexpr char kCode[] = "/v1/getLoginQrCode";
constexpr char kCheck[] = "/v1/checkLoginQrCode";
constexpr auto kPoll = 20ms;

const Json kCodeReply = {{"checkToken", "check-1"}, {"url", "https://tolvex.com/qr/check-1"}};

ScriptedReply checkReply(const Json& data, std::chrono::milliseconds delay = 0ms) {
    ScriptedReply reply = ScriptedReply::envelope(data);
    reply.after(delay);
    return reply;
}

class QrCodeControllerTest : public test::SignInTestBase {
protected:
    QrCodeController& makeQr() {
        return *ServiceRegistry::instance().put(std::make_unique<QrCodeController>(kPoll));
    }
    qsizetype checks() const { return requestsTo(kCheck).size(); }
    QList<test::RecordedRequest> qrSignIns() const { return signIns({"qrcode"}); }
    // The checks that arrive within several poll periods.
    qsizetype checksWithin(std::chrono::milliseconds wait) {
        const qsizetype before = checks();
        QTest::qWait(static_cast<int>(wait.count()));
        return checks() - before;
    }
};

TEST_F(QrCodeControllerTest, TwoEmptyChecksThenAUserGiveExactlyOneSignInWithTheCheckToken) {
    answer(kCode, kCodeReply);
    // Slow answers, so that several checks are in flight; the last one repeats for every later
    // check, so each check after the approval names the user too.
    _backend.route(kCheck, {checkReply({{"isExpired", false}}, 60ms),
                            checkReply({{"isExpired", false}, {"userId", 0}}, 60ms),
                            checkReply({{"isExpired", false}, {"userId", 123}}, 60ms)});

    QrCodeController& qr = makeQr();
    EXPECT_TRUE(qr.url().isEmpty());
    qr.getData();
    ASSERT_TRUE(waitUntil([&] { return !qrSignIns().isEmpty(); }));
    EXPECT_EQ(qr.url(), QStringLiteral("https://tolvex.com/qr/check-1"));
    EXPECT_EQ(qr.checkToken(), QStringLiteral("check-1"));
    EXPECT_FALSE(qr.isPolling());

    // The checks still in flight answer with the user as well, and change nothing.
    QTest::qWait(200);
    const auto signIns = qrSignIns();
    ASSERT_EQ(signIns.size(), 1);
    EXPECT_EQ(signIns[0].jsonBody()["account"], "check-1");
    EXPECT_GE(checks(), 3);
    for (const auto& check : requestsTo(kCheck)) {
        EXPECT_EQ(check.jsonBody(), (StandInJson{{"checkToken", "check-1"}}));
    }
    EXPECT_EQ(_shell.rootPops, 1);
    EXPECT_EQ(checksWithin(5 * kPoll), 0);
}

TEST_F(QrCodeControllerTest, AFailedRequestShowsErrorAndRefreshBringsACodeAndThePoll) {
    struct Case {
        const char* name;
        ScriptedReply failure;
        const char* logged;
    };
    const Case cases[] = {
        {"refused", ScriptedReply::envelope(nullptr, 1, QStringLiteral("busy")), "busy"},
        {"token not a text", ScriptedReply::envelope({{"checkToken", 7}, {"url", "u"}}),
         "checkToken"},
        {"no url", ScriptedReply::envelope({{"checkToken", "t"}}), "url"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceRegistry::instance().remove<QrCodeController>();
        clearLog();
        _backend.route(kCode, {c.failure, ScriptedReply::envelope(kCodeReply)});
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
    qr.getData();
    ASSERT_TRUE(waitUntil([&] { return qr.isExpired(); }));
    EXPECT_FALSE(qr.isPolling());
    EXPECT_TRUE(qr.needsRefresh());
    EXPECT_EQ(checksWithin(5 * kPoll), 0);
    EXPECT_TRUE(qrSignIns().isEmpty());

    answer(kCheck, {{"isExpired", false}});
    qr.getData();
    ASSERT_TRUE(waitUntil([&] { return !qr.isExpired() && qr.isPolling(); }));
    EXPECT_FALSE(qr.needsRefresh());
}

TEST_F(QrCodeControllerTest, AHiddenPageIsNotPolledAndAFailedCheckDoesNotEndThePoll) {
    answer(kCode, kCodeReply);
    // No "isExpired": a failed check, logged; the poll goes on.
    answer(kCheck, {{"userId", 0}});
    QrCodeController& qr = makeQr();
    qr.getData();
    ASSERT_TRUE(waitUntil([&] { return checks() >= 2; }));
    EXPECT_TRUE(qr.isPolling());
    EXPECT_FALSE(logLines(QStringLiteral("checkLoginQrCode failed")).isEmpty());

    qr.setPageVisible(false);
    QTest::qWait(300);  // answers to the checks already sent
    EXPECT_EQ(checksWithin(5 * kPoll), 0);
    qr.setPageVisible(true);
    EXPECT_TRUE(waitUntil([&] { return checksWithin(kPoll) > 0; }));
}

TEST_F(QrCodeControllerTest, ClosingStopsThePollButACheckInFlightThatNamesAUserStillSignsIn) {
    answer(kCode, kCodeReply);
    _backend.route(kCheck, {checkReply({{"isExpired", false}, {"userId", 123}}, 300ms)});
    QrCodeController& qr = makeQr();
    qr.getData();
    ASSERT_TRUE(waitUntil([&] { return checks() >= 1; }));
    ServiceRegistry::instance().remove<QrCodeController>();
    QTest::qWait(100);  // a check of the last tick on its way
    const qsizetype sent = checks();

    ASSERT_TRUE(waitUntil([&] { return !qrSignIns().isEmpty(); }));
    QTest::qWait(200);
    EXPECT_EQ(checks(), sent);
    EXPECT_EQ(qrSignIns().size(), 1);
}

}  // namespace
}  // namespace tolvex
