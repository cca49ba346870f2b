/*
 * Tests ApiFailoverInterceptor placed ahead of RetryInterceptor in an HttpClient. When a request
 * fails in a way that points at its endpoint, the interceptor races the other ApiEndpointResolver
 * candidates with /v1/geoIp probes and makes the winner current. It then replays the request once
 * on the winner if the request is a GET, carries kReplayableKey, or never connected. Scripted
 * local backends record every request so that sends, replays and probes can be counted. The
 * resolver's candidates and clock are overridden for each test. A separate table pins which
 * failures count as endpoint-level.
 */
#include "http/api_failover_interceptor.h"

#include <gtest/gtest.h>

#include "http/retry_interceptor.h"
#include "services/api_endpoint_resolver.h"
#include "stand_in_backend/stand_in_backend.h"
#include "support/backend_test_base.h"
#include "support/http_test_support.h"
#include "support/qt_printers.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::ScriptedReply;
using test::StandInBackend;

// A successful probe answer; served with status 503 instead, it makes that endpoint lose the race.
const Json kHealthy = Json::parse(R"({"code":0,"data":{"ip":"203.0.113.9"}})");

// Returns a copy of options with key set to true in extra; the tests use it to mark a POST as
// replayable.
HttpRequestOptions marked(HttpRequestOptions options, const char* key) {
    options.extra.insert(QString::fromLatin1(key), true);
    return options;
}

// Three endpoints: the first is the one requests start on, the second is healthy and the third
// is not. The chain is the backend client's without authorisation: failover, then retries
// (which do not wait here).
class ApiFailoverInterceptorTest : public test::BackendTestBase {
protected:
    // Each backend must be listening before its origin is used as a candidate or base URL. All
    // three serve the probe path, so a race can reach any of them.
    void SetUp() override {
        BackendTestBase::SetUp();
        for (StandInBackend* backend : {&_first, &_healthy, &_unhealthy}) {
            ASSERT_TRUE(backend->listen());
        }
        _healthy.route("/v1/geoIp", {ScriptedReply::json(kHealthy)});
        _unhealthy.route("/v1/geoIp", {ScriptedReply::json(kHealthy, 503)});
        _first.route("/v1/geoIp", {ScriptedReply::json(kHealthy)});
        // Every race after the first falls within the throttling window.
        ApiEndpointResolver::setClockForTesting(
            [] { return std::chrono::system_clock::time_point(1000s); });
    }

    // The given start endpoint goes first, followed by the healthy and unhealthy candidates.
    // Passing the silent listener's origin puts an unreachable endpoint in _first's place.
    void useCandidates(const QString& first) {
        ApiEndpointResolver::setCandidatesForTesting(
            {first, _healthy.origin(), _unhealthy.origin()});
    }

    // The 300 ms timeouts make a hanging reply fail quickly, and the retry sleep returns at once.
    // Both interceptors hold a reference to the client, which takes ownership of them through
    // addInterceptor.
    std::unique_ptr<HttpClient> client(const QString& baseUrl) {
        auto client = std::make_unique<HttpClient>(HttpClient::Settings{
            .baseUrl = baseUrl, .connectTimeout = 300ms, .receiveTimeout = 300ms});
        client->addInterceptor(std::make_unique<ApiFailoverInterceptor>(*client));
        client->addInterceptor(std::make_unique<RetryInterceptor>(
            *client,
            RetryPolicy{.sleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; }}));
        return client;
    }

    // Counts race probes, that is, requests to /v1/geoIp.
    qsizetype probesOf(const StandInBackend& backend) const {
        return backend.requestsTo("/v1/geoIp").size();
    }

    StandInBackend _first, _healthy, _unhealthy;
};

// Each case resets the resolver so that a fresh race runs. It then checks that the answer comes
// from the winner, that the winner got exactly one /op with the original method, and that the
// start endpoint got one send only when it was reachable.
TEST_F(ApiFailoverInterceptorTest, ReplaysOnceOnTheWinnerWhenTheRequestIsSafeToRepeat) {
    // Its origin replaces _first's as the start endpoint in the case flagged unreachable.
    test::SilentListener silent;
    ASSERT_TRUE(silent.isListening());
    _first.route("/op", {ScriptedReply::hang()});
    _healthy.route("/op", {ScriptedReply::json(Json{{"from", "winner"}})});
    struct Case {
        const char* name;
        bool unreachable;
        HttpRequestOptions request;
    };
    // The unmarked POST is replayed only because it never reached a server; after a timeout it
    // would not be, as the next test shows.
    const Case cases[] = {
        {"GET after a receive time-out", false, HttpRequestOptions::get(QStringLiteral("/op"))},
        {"marked POST after a receive time-out", false,
         marked(HttpRequestOptions::post(QStringLiteral("/op"), Json::object()),
                ApiFailoverInterceptor::kReplayableKey)},
        {"unmarked POST that never connected", true,
         HttpRequestOptions::post(QStringLiteral("/op"), Json{{"n", 1}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApiEndpointResolver::resetForTesting();
        const QString start = c.unreachable ? silent.origin() : _first.origin();
        useCandidates(start);
        _first.clearRequests();
        _healthy.clearRequests();
        auto backend = client(start);

        const HttpResponse response = test::runTask(backend->fetch(c.request));
        EXPECT_EQ(response.body.value("from", ""), "winner");
        EXPECT_EQ(_healthy.requestsTo("/op").size(), 1);
        EXPECT_EQ(_healthy.requestsTo("/op").value(0).method, c.request.method);
        // The reachable start endpoint sees its single send and no retries once the replay
        // succeeds.
        EXPECT_EQ(_first.requestsTo("/op").size(), c.unreachable ? 0 : 1);
        // The failed endpoint is left out of the race.
        EXPECT_EQ(probesOf(_first), 0);
        // The winner becomes the resolver's current endpoint, which later requests use.
        EXPECT_EQ(ApiEndpointResolver::current(), _healthy.origin());
    }
}

// An unmarked POST that reached the server and timed out is never sent elsewhere, and the caller
// gets the receive timeout. The race it triggered still moves the current endpoint.
TEST_F(ApiFailoverInterceptorTest, AnUnsafeRequestIsNotReplayedButTheRaceStillRuns) {
    useCandidates(_first.origin());
    _first.route("/op", {ScriptedReply::hang()});
    _healthy.route("/op", {ScriptedReply::json(Json::object())});
    auto backend = client(_first.origin());

    const auto failure =
        test::failureOf(backend->fetch(HttpRequestOptions::post(QStringLiteral("/op"), Json{})));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), HttpFailureKind::receiveTimeout);
    EXPECT_TRUE(_healthy.requestsTo("/op").isEmpty());
    // The retries stay on the endpoint the request was sent to; the later requests go to the
    // winner.
    EXPECT_EQ(_first.requestsTo("/op").size(), 4);
    // Only one race ran, even though four sends failed.
    EXPECT_EQ(probesOf(_healthy), 1);
    EXPECT_EQ(ApiEndpointResolver::current(), _healthy.origin());
}

// Both endpoints hang, so the replay times out as well, and that replay's failure is what reaches
// the caller.
TEST_F(ApiFailoverInterceptorTest, AReplayThatFailsIsPassedOnWithoutAnotherRaceOrMoreRetries) {
    useCandidates(_first.origin());
    _first.route("/op", {ScriptedReply::hang()});
    _healthy.route("/op", {ScriptedReply::hang()});
    auto backend = client(_first.origin());

    const auto failure =
        test::failureOf(backend->fetch(HttpRequestOptions::get(QStringLiteral("/op"))));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), HttpFailureKind::receiveTimeout);
    // The failure's request carries the winner's base URL, which shows it came from the replay and
    // not from the first send.
    EXPECT_EQ(failure->request().baseUrl, _healthy.origin());
    // One send to the first endpoint, one replay and its three retries: never more.
    EXPECT_EQ(_first.requestsTo("/op").size(), 1);
    EXPECT_EQ(_healthy.requestsTo("/op").size(), 4);
    // A single probe shows the failed replay started no second race.
    EXPECT_EQ(probesOf(_healthy), 1);
}

// A 500 and a 401 are both answers from a working endpoint, so neither probes another candidate
// and the start endpoint stays current.
TEST_F(ApiFailoverInterceptorTest, FailuresOfTheRequestItselfStartNoRace) {
    useCandidates(_first.origin());
    _first.route("/server-error", {ScriptedReply::json(Json::object(), 500)});
    _first.route("/unauthorised", {ScriptedReply::json(Json::object(), 401)});
    auto backend = client(_first.origin());
    for (const QString& path : {QStringLiteral("/server-error"), QStringLiteral("/unauthorised")}) {
        EXPECT_TRUE(test::failureOf(backend->fetch(HttpRequestOptions::get(path))).has_value());
    }
    EXPECT_EQ(probesOf(_healthy) + probesOf(_unhealthy), 0);
    EXPECT_EQ(ApiEndpointResolver::current(), _first.origin());
}

// _healthy now fails its probe and _unhealthy always does, so the race has no winner. The 522,
// which is endpoint-level by the rules table below, is retried to four sends on _first and then
// passed on with its status.
TEST_F(ApiFailoverInterceptorTest, NoReplayWhenNoOtherEndpointWins) {
    useCandidates(_first.origin());
    _healthy.route("/v1/geoIp", {ScriptedReply::json(kHealthy, 503)});
    _first.route("/op", {ScriptedReply::json(Json::object(), 522)});
    auto backend = client(_first.origin());
    const auto failure =
        test::failureOf(backend->fetch(HttpRequestOptions::get(QStringLiteral("/op"))));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->status(), 522);
    EXPECT_EQ(_first.requestsTo("/op").size(), 4);
    EXPECT_EQ(probesOf(_healthy), 1);
    EXPECT_EQ(ApiEndpointResolver::current(), _first.origin());
}

// Pins isEndpointLevelFailure case by case. Every transport failure except cancelled counts. Of
// bad responses, 451 and the checked values 520, 526 and 527 count, while 519, 528, 500, 401 and a
// missing status do not. Unknown-kind failures count only with cause exception, formatError or
// tooLarge.
TEST(ApiFailoverInterceptorRules, WhichFailuresPointAtTheEndpoint) {
    const HttpRequestOptions request = HttpRequestOptions::get(QStringLiteral("/x"));
    // Builds a badResponse failure whose response carries only the given status, with empty
    // headers and body.
    auto withStatus = [&](int status) {
        return HttpFailure(HttpFailureKind::badResponse, request, QStringLiteral("status"),
                           HttpResponse{.status = status, .headers = {}, .body = {}});
    };
    struct Case {
        HttpFailure failure;
        bool endpointLevel;
    };
    const Case cases[] = {
        {HttpFailure(HttpFailureKind::connectionTimeout, request, QStringLiteral("t")), true},
        {HttpFailure(HttpFailureKind::sendTimeout, request, QStringLiteral("t")), true},
        {HttpFailure(HttpFailureKind::receiveTimeout, request, QStringLiteral("t")), true},
        {HttpFailure(HttpFailureKind::badCertificate, request, QStringLiteral("t")), true},
        {HttpFailure(HttpFailureKind::connectionError, request, QStringLiteral("t")), true},
        {HttpFailure(HttpFailureKind::cancelled, request, QStringLiteral("t")), false},
        {withStatus(451), true},
        {withStatus(520), true},
        {withStatus(526), true},
        {withStatus(527), true},
        {withStatus(519), false},
        {withStatus(528), false},
        {withStatus(500), false},
        {withStatus(401), false},
        {HttpFailure(HttpFailureKind::badResponse, request, QStringLiteral("no status")), false},
        {HttpFailure(HttpFailureKind::unknown, request, QStringLiteral("t"), std::nullopt,
                     HttpFailureCause::exception),
         true},
        {HttpFailure(HttpFailureKind::unknown, request, QStringLiteral("t"), std::nullopt,
                     HttpFailureCause::formatError),
         true},
        {HttpFailure(HttpFailureKind::unknown, request, QStringLiteral("t"), std::nullopt,
                     HttpFailureCause::tooLarge),
         true},
        {HttpFailure(HttpFailureKind::unknown, request, QStringLiteral("t"), std::nullopt,
                     HttpFailureCause::programmingError),
         false},
        {HttpFailure(HttpFailureKind::unknown, request, QStringLiteral("t")), false},
    };
    for (const Case& c : cases) {
        // The status, or 0 when absent, is added to the trace because several rows share the same
        // description.
        SCOPED_TRACE(c.failure.describe().toStdString() + " " +
                     std::to_string(c.failure.status().value_or(0)));
        EXPECT_EQ(ApiFailoverInterceptor::isEndpointLevelFailure(c.failure), c.endpointLevel);
    }
}

}  // namespace
}  // namespace tolvex
