/*
 * Checks when RetryInterceptor resends a request: which HTTP statuses and transport failures cause
 * a retry, how many attempts it makes, that each resend repeats the method and body, that an
 * aborted request is not retried, and that it waits the policy's delays between attempts. Each
 * test scripts replies on a local StandInBackend, fetches through an HttpClient that has the
 * interceptor added, and then counts the requests the backend recorded.
 */
#include "http/retry_interceptor.h"

#include <gtest/gtest.h>

#include "stand_in_backend/stand_in_backend.h"
#include "support/http_test_support.h"
#include "support/qt_printers.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::ScriptedReply;
using test::StandInBackend;

// Starts the backend before each test, which records every request it receives so tests can count
// attempts per path.
class RetryInterceptorTest : public ::testing::Test {
protected:
    // ASSERT inside SetUp stops the test before any fetch if the backend could not bind a port.
    void SetUp() override { ASSERT_TRUE(_backend.listen()); }

    // Any baseUrl in the given settings is replaced by the backend's origin, so callers only pass
    // options such as a receive timeout. With three retries, a request that keeps failing makes 1
    // + 3 = 4 attempts. The millisecond delays keep the loops fast.
    std::unique_ptr<HttpClient> clientWithRetries(HttpClient::Settings settings = {}) {
        settings.baseUrl = _backend.origin();
        auto client = std::make_unique<HttpClient>(settings);
        client->addInterceptor(std::make_unique<RetryInterceptor>(
            *client, RetryPolicy{.retries = 3, .delays = {1ms, 2ms, 3ms}}));
        return client;
    }

    StandInBackend _backend;
};

// The count of 18 pins the size of the transient set, so adding or removing a status fails here
// before the per-status checks run. The seven extra statuses are expected never to be retried.
TEST_F(RetryInterceptorTest, TransientStatusesAreRetriedThreeTimesAndOthersNever) {
    const std::set<int> transient = RetryPolicy::transientStatuses();
    EXPECT_EQ(transient.size(), 18u);
    std::vector<int> statuses(transient.begin(), transient.end());
    statuses.insert(statuses.end(), {400, 401, 403, 404, 451, 501, 526});
    for (const int status : statuses) {
        SCOPED_TRACE(status);
        // Counts use requests() over all paths, so the log is cleared for each status. Each status
        // also gets a fresh client.
        _backend.clearRequests();
        const QByteArray path = "/status/" + QByteArray::number(status);
        _backend.route(path, {ScriptedReply::json(Json{{"msg", "no"}}, status)});
        auto client = clientWithRetries();
        const auto failure =
            test::failureOf(client->fetch(HttpRequestOptions::get(QString::fromUtf8(path))));
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->status(), status);
        // For example, a transient 503 is expected to show 1 + 3 = 4 requests, and a 404 only 1.
        // The failure must carry the status of the last reply.
        EXPECT_EQ(_backend.requests().size(), transient.contains(status) ? 4 : 1);
    }
}

TEST_F(RetryInterceptorTest, ARetryThatSucceedsAnswersTheRequest) {
    // The replies are served in order: two transient failures (503, then 502) and then a success.
    // The request therefore succeeds on its third attempt, inside the three-retry budget.
    _backend.route("/flaky", {ScriptedReply::json(Json::object(), 503),
                              ScriptedReply::json(Json::object(), 502),
                              ScriptedReply::json(Json{{"ok", true}})});
    auto client = clientWithRetries();
    HttpRequestOptions request = HttpRequestOptions::post(QStringLiteral("/flaky"), Json{{"n", 1}});
    request.extra.insert(QStringLiteral("mark"), true);
    const HttpResponse response = test::runTask(client->fetch(request));
    EXPECT_EQ(response.body.value("ok", false), true);
    const auto sent = _backend.requestsTo("/flaky");
    ASSERT_EQ(sent.size(), 3);
    // Each of the three attempts must resend the same POST method and the same serialized body.
    for (const auto& attempt : sent) {
        EXPECT_EQ(attempt.method, "POST");
        EXPECT_EQ(attempt.body, R"({"n":1})");
    }
}

TEST_F(RetryInterceptorTest, TransportFailuresAreRetriedButNotCancelledRequestsOrBadJson) {
    // Each case has a path of its own and is counted on it: on a busy machine the backend may
    // read a case's last attempt only after the client has given up on it.
    _backend.route("/hang", {ScriptedReply::hang()});
    _backend.route("/cut", {ScriptedReply::closeMidReply()});
    _backend.route("/broken", {ScriptedReply::text("{", 200, "application/json")});
    _backend.route("/hang-then-abort", {ScriptedReply::hang()});
    struct Case {
        QByteArray path;
        qsizetype requests;
    };
    // A hang (ended by the receive timeout) and a connection cut mid-reply both count as transport
    // failures, so four attempts are expected. A 200 reply with unparsable JSON must fail after
    // one request.
    for (const Case& c : {Case{"/hang", 4}, Case{"/cut", 4}, Case{"/broken", 1}}) {
        SCOPED_TRACE(c.path.toStdString());
        // The 200 ms receive timeout is what turns a hanging attempt into a failure. Without it,
        // "/hang" would never finish.
        auto client = clientWithRetries({.receiveTimeout = 200ms});
        ASSERT_TRUE(
            test::failureOf(client->fetch(HttpRequestOptions::get(QString::fromUtf8(c.path))))
                .has_value());
        // The test waits first and then checks the exact count, because the backend may log the
        // last attempt after the fetch has already failed.
        test::waitUntil([&] { return _backend.requestsTo(c.path).size() >= c.requests; });
        EXPECT_EQ(_backend.requestsTo(c.path).size(), c.requests);
    }

    auto client = clientWithRetries();
    std::optional<HttpFailure> failure;
    // Running the fetch inside a coroutine that writes into an optional lets the test poll for the
    // result through waitUntil instead of blocking on it.
    auto capture = [](QCoro::Task<HttpResponse> task,
                      std::optional<HttpFailure>* into) -> QCoro::Task<> {
        *into = co_await test::failureTask(std::move(task));
    };
    capture(client->fetch(HttpRequestOptions::get(QStringLiteral("/hang-then-abort"))), &failure);
    // Waiting for the first attempt to reach the backend makes sure abortAll cancels an in-flight
    // request and not one that has not yet been sent.
    ASSERT_TRUE(
        test::waitUntil([&] { return _backend.requestsTo("/hang-then-abort").size() == 1; }));
    // After the abort, the failure must be of kind cancelled, and the request count must stay at
    // 1, meaning no retry followed.
    client->abortAll();
    ASSERT_TRUE(test::waitUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(failure->kind(), HttpFailureKind::cancelled);
    EXPECT_EQ(_backend.requestsTo("/hang-then-abort").size(), 1);
}

// The sleep hook is replaced so that the default policy's second-long delays are recorded instead
// of waited out.
TEST_F(RetryInterceptorTest, WaitsTheGivenDelayBeforeEachRetry) {
    _backend.route("/down", {ScriptedReply::json(Json::object(), 500)});
    auto client = std::make_unique<HttpClient>(HttpClient::Settings{.baseUrl = _backend.origin()});
    std::vector<std::chrono::milliseconds> waited;
    std::vector<qsizetype> requestsBeforeEachWait;
    RetryPolicy policy;  // 1 s, 2 s, 3 s
    policy.sleep = [&](std::chrono::milliseconds delay) -> QCoro::Task<> {
        waited.push_back(delay);
        // Recording the backend's request count at each wait shows that delay n falls between
        // attempt n and attempt n + 1, giving counts of 1, 2, 3.
        requestsBeforeEachWait.push_back(_backend.requests().size());
        co_return;
    };
    client->addInterceptor(std::make_unique<RetryInterceptor>(*client, policy));
    ASSERT_TRUE(test::failureOf(client->fetch(HttpRequestOptions::get(QStringLiteral("/down"))))
                    .has_value());
    EXPECT_EQ(waited, (std::vector<std::chrono::milliseconds>{1s, 2s, 3s}));
    EXPECT_EQ(requestsBeforeEachWait, (std::vector<qsizetype>{1, 2, 3}));
    // Four attempts but only three waits: the test expects no delay after the final failed
    // attempt.
    EXPECT_EQ(_backend.requests().size(), 4);
}

}  // namespace
}  // namespace tolvex
