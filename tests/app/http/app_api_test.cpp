/*
 * Tests AppApi's operations against scripted local backends loaded from the demo script fixture.
 * everyOperation builds a table of the 19 calls. Each row holds the call's method, path, body,
 * whether failover may replay it, and a function that derives the expected result from the demo's
 * answer on that path. That one table drives the wire-format test, the failover test and the
 * answer-size test. Further tests cover where getNodeConfig finds its configuration, which sign-in
 * tokens login accepts, and the masking in the log of tokens the backend hands out.
 */
#include "http/app_api.h"

#include <set>

#include <QFile>

#include <gtest/gtest.h>

#include "common/app_logger.h"
#include "common/app_version.h"
#include "common/held_secrets.h"
#include "fixture_paths.h"
#include "http/app_http.h"
#include "http/auth_interceptor.h"
#include "services/api_endpoint_resolver.h"
#include "stand_in_backend/stand_in_backend.h"
#include "support/api_outcome.h"
#include "support/node_list_answer.h"
#include "support/qt_printers.h"
#include "support/single_backend_test_base.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::Outcome;
using test::ScriptedReply;
using test::StandInBackend;

// A failed open is recorded as a test failure but does not stop the read and parse that follow.
Json demoScript() {
    QFile file(QString::fromUtf8(test::fixtures::standInDemoScript));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return Json::parse(file.readAll().toStdString());
}

// What the demo script answers on `path`.
Json demoAnswer(const Json& script, const std::string& path) {
    // Returns the json of the first reply on the first route whose path matches; later replies and
    // duplicate routes are ignored.
    for (const Json& route : script.at("routes")) {
        if (route.at("path") == path) {
            return route.at("replies").at(0).at("json");
        }
    }
    // Returns a null Json after recording the failure, so the caller's comparison fails instead of
    // using a stale answer.
    ADD_FAILURE() << "the demo script has no " << path;
    return Json();
}

// Round-trips the answer's data through R::fromJson and toJson, so the expectation is what the
// parsed record serialises back to, not the raw data.
template <typename R>
Json recordIn(const Json& answer) {
    return R::fromJson(answer.at("data")).toJson();
}
// An answer without data yields a null Json rather than an error.
Json dataIn(const Json& answer) {
    return answer.value("data", Json());
}
Json wholeAnswer(const Json& answer) {
    return answer;
}
// getNodeConfig's result is the config object nested inside data.
Json configIn(const Json& answer) {
    return answer.at("data").at("config");
}

// One row of the operation table that every table-driven test below walks.
struct Operation {
    const char* name;
    QByteArray method;
    std::string path;
    // Sent as the request body; none for a GET.
    std::optional<Json> body;
    // Whether failover may replay it on another endpoint.
    bool replayable;
    // Each invocation starts the operation anew and turns its value or failure into an Outcome.
    std::function<QCoro::Task<Outcome>()> call;
    // The result expected from the demo answer.
    Json (*expected)(const Json& answer);
};

// Wraps an AppApi operation that takes no arguments so that every call runs it afresh.
template <typename R>
std::function<QCoro::Task<Outcome>()> calling(QCoro::Task<R> (*operation)()) {
    return [operation] { return test::outcomeOf(operation()); };
}
// The body is captured by value, so the same body is sent on every run of the call.
template <typename R>
std::function<QCoro::Task<Outcome>()> calling(QCoro::Task<R> (*operation)(Json), Json body) {
    return [operation, body] { return test::outcomeOf(operation(body)); };
}

// The wire test compares each sent body with dump() of the same Json here, byte for byte.
std::vector<Operation> everyOperation() {
    const Json traffic =
        Json{{"userId", 501}, {"up", 1024}, {"down", 4096}, {"seq", 1}, {"sign", "ab12"}};
    const Json nodeList = Json{{"configVersion", 4}};
    const Json telemetry = Json{{"events", Json::array({Json{{"code", "connect.ok"}}})}};
    const Json nodeAuth = Json{{"nodeId", 11}};
    // getNodeConfig's body is these fields with config-version parameters for app version 1.0.0
    // added by withConfigVersionParams.
    const Json nodeConfig = withConfigVersionParams(
        Json{{"id", 11}, {"level", 0}, {"appType", "mac"}, {"osType", "macos"}, {"type", 0}},
        QStringLiteral("1.0.0"));
    const Json killSwitch =
        Json{{"protocol", ""}, {"clientVersion", "1.0.0"}, {"platform", "macos"}};
    const Json login = Json{{"loginType", "guest"},
                            {"account", "0b8f-uuid"},
                            {"device", Json{{"uuid", "0b8f-uuid"}}},
                            {"referrer", "Macos"}};
    const Json version =
        Json{{"appVersion", "1.0.0"}, {"appBuild", nullptr},  {"flavor", nullptr},
             {"osType", "Macos"},     {"languageCode", "en"}, {"countryCode", "us"}};
    const Json checkQr = Json{{"checkToken", "qr-check-demo"}};
    const Json shareCode = Json{{"userNumber", 123456}};
    const Json kick = Json{{"eid", nullptr}};
    // The demo's code for its account, which it takes.
    const Json forgot =
        Json{{"email", "demo@tolvex.example"}, {"password", "n3w"}, {"code", "246810"}};
    const Json email = Json{{"email", "a@b.example"}};
    // Only node list, node auth, node config, kill switch and the three GETs are marked
    // replayable; every other POST is not.
    return {
        {"getWebToken", "POST", "/web/user/token", Json::object(), false,
         calling(&AppApi::getWebToken), &recordIn<WebTokenData>},
        {"reportUserTraffic", "POST", "/v1/user/report_traffic", traffic, false,
         calling(&AppApi::reportUserTraffic, traffic), &dataIn},
        {"getNodeList", "POST", "/v2/vpn/node/list", nodeList, true,
         calling(&AppApi::getNodeList, nodeList), &recordIn<VpnNodeList>},
        {"reportConnTelemetry", "POST", "/v1/user/report_conn_telemetry", telemetry, false,
         calling(&AppApi::reportConnTelemetry, telemetry), &wholeAnswer},
        {"getNodeAuth", "POST", "/v1/vpn/node/auth", nodeAuth, true,
         calling(&AppApi::getNodeAuth, nodeAuth), &wholeAnswer},
        {"getNodeConfig", "POST", "/vpn/node/config/v5", nodeConfig, true,
         calling(&AppApi::getNodeConfig, nodeConfig), &configIn},
        {"getKillSwitchConfig", "POST", "/v1/killswitch/config", killSwitch, true,
         calling(&AppApi::getKillSwitchConfig, killSwitch), &wholeAnswer},
        {"getMessage", "GET", "/v1/message", std::nullopt, true, calling(&AppApi::getMessage),
         &recordIn<MessageData>},
        {"getUserInfo", "GET", "/v1/user", std::nullopt, true, calling(&AppApi::getUserInfo),
         &recordIn<UserData>},
        {"getUserSession", "GET", "/v1/user/user_session", std::nullopt, true,
         calling(&AppApi::getUserSession), &recordIn<UserSession>},
        {"login", "POST", "/v1/user/login", login, false, calling(&AppApi::login, login),
         &recordIn<UserData>},
        {"getFreeTime", "POST", "/v1/user/get_free_time", Json::object(), false,
         calling(&AppApi::getFreeTime, Json::object()), &recordIn<FreeTime>},
        {"updateVersion", "POST", "/v1/app/version", version, false,
         calling(&AppApi::updateVersion, version), &recordIn<UpdateModel>},
        {"getLoginQrCode", "POST", "/v1/getLoginQrCode", Json::object(), false,
         calling(&AppApi::getLoginQrCode), &dataIn},
        {"checkLoginQrCode", "POST", "/v1/checkLoginQrCode", checkQr, false,
         calling(&AppApi::checkLoginQrCode, checkQr), &dataIn},
        {"enterCode", "POST", "/v2/user/enter_share_code", shareCode, false,
         calling(&AppApi::enterCode, shareCode), &dataIn},
        {"kickOut", "POST", "/v1/user/kick_device", kick, false, calling(&AppApi::kickOut, kick),
         &dataIn},
        {"forgot", "POST", "/v1/user/forget_password", forgot, false,
         calling(&AppApi::forgot, forgot), &dataIn},
        {"sendCode", "POST", "/v1/send_email_code", email, false, calling(&AppApi::sendCode, email),
         &dataIn},
    };
}

using AppApiTest = test::SingleBackendTestBase;

// For each row, the outcome must equal the expectation derived from the demo answer. Exactly one
// request must be sent, with the listed method and path. A body and a JSON content type must
// appear only where the row lists a body.
TEST_F(AppApiTest, EveryOperationSendsItsCallAndYieldsItsReply) {
    const Json script = demoScript();
    _backend.loadScript(script);
    const std::vector<Operation> operations = everyOperation();
    // The test fails if the table no longer has exactly 19 rows.
    ASSERT_EQ(operations.size(), 19u);
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        _backend.clearRequests();
        const Outcome outcome = test::runTask(op.call());
        EXPECT_EQ(outcome, test::valueOutcome(op.expected(demoAnswer(script, op.path))));

        // ASSERT ends the whole test here, not just this row, so first() is never taken on an
        // empty list.
        ASSERT_EQ(_backend.requests().size(), 1);
        const test::RecordedRequest sent = _backend.requests().first();
        EXPECT_EQ(sent.method, op.method);
        EXPECT_EQ(sent.path.toStdString(), op.path);
        if (op.body) {
            EXPECT_EQ(sent.body.toStdString(), op.body->dump());
            EXPECT_EQ(sent.header("content-type"), "application/json");
        } else {
            EXPECT_TRUE(sent.body.isEmpty());
        }
    }
}

TEST_F(AppApiTest, FailoverReplaysExactlyTheReplayableOperations) {
    // Requests start on an endpoint that never answers; the demo endpoint wins the race.
    StandInBackend demo;
    ASSERT_TRUE(demo.listen());
    const Json script = demoScript();
    demo.loadScript(script);
    const std::vector<Operation> operations = everyOperation();
    for (const Operation& op : operations) {
        // Every operation path hangs on the start endpoint, so each first send ends in a receive
        // timeout.
        _backend.route(QByteArray::fromStdString(op.path), {ScriptedReply::hang()});
    }
    ApiEndpointResolver::setCandidatesForTesting({_backend.origin(), demo.origin()});
    ApiEndpointResolver::setClockForTesting(
        [] { return std::chrono::system_clock::time_point(1000s); });
    // The 300 ms receive timeout and zero retries mean each operation sends exactly once to the
    // start endpoint before failover acts.
    AppHttp::setTuningForTesting({.receiveTimeout = 300ms, .retry = {.retries = 0}});

    std::vector<std::optional<Outcome>> outcomes(operations.size());
    // Stores the call's outcome when it completes. The returned task is not awaited, so the 19
    // calls run side by side and waitUntil below polls for them.
    auto collect = [](std::function<QCoro::Task<Outcome>()> call,
                      std::optional<Outcome>* into) -> QCoro::Task<> { *into = co_await call(); };
    for (std::size_t i = 0; i < operations.size(); ++i) {
        collect(operations[i].call, &outcomes[i]);
    }
    // Waits up to 60 s until every slot holds an outcome; the concurrent calls share one resolver
    // and its race.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return std::all_of(outcomes.begin(), outcomes.end(),
                               [](auto& o) { return o.has_value(); });
        },
        std::chrono::seconds(60)));

    for (std::size_t i = 0; i < operations.size(); ++i) {
        const Operation& op = operations[i];
        SCOPED_TRACE(op.name);
        const QByteArray path = QByteArray::fromStdString(op.path);
        // Whatever happens afterwards, each path gets exactly one send on the start endpoint.
        EXPECT_EQ(_backend.requestsTo(path).size(), 1);
        EXPECT_EQ(demo.requestsTo(path).size(), op.replayable ? 1 : 0);
        if (op.replayable) {
            // The caller sees the replay's answer and nothing of the first failure.
            EXPECT_EQ(*outcomes[i], test::valueOutcome(op.expected(demoAnswer(script, op.path))));
        } else {
            // A call that is not replayed surfaces its first failure as an api error naming the
            // start endpoint.
            EXPECT_EQ(outcomes[i]->kind, Outcome::Kind::apiError);
            EXPECT_TRUE(outcomes[i]->text.startsWith(_backend.origin() +
                                                     QStringLiteral(" sent no answer")));
        }
    }
}

// data's config is used when code is present and zero, and data wins even over a top-level config.
// A bare top-level config without code is accepted, while data without code fails with an empty
// message. A non-zero code or failed status yields msg, and a text code is a type error. Anything
// else that gives no config object yields the invalid-response text.
TEST_F(AppApiTest, TheNodeConfigurationComesFromTheEnvelopeOrTheTopLevel) {
    const Json config = Json::parse(R"({"mode":"rule","mixed-port":7890,"proxies":[]})");
    const Json other = Json::parse(R"({"mode":"global"})");
    const QString invalid = QStringLiteral("Invalid node config response");
    struct Case {
        const char* name;
        ScriptedReply reply;
        Outcome outcome;
    };
    const Case cases[] = {
        {"envelope", ScriptedReply::envelope(Json{{"config", config}}), test::valueOutcome(config)},
        {"top level", ScriptedReply::json(Json{{"config", config}}), test::valueOutcome(config)},
        {"both: data wins",
         ScriptedReply::json(
             Json{{"code", 0}, {"data", Json{{"config", config}}}, {"config", other}}),
         test::valueOutcome(config)},
        {"both, data without config",
         ScriptedReply::json(Json{{"code", 0}, {"data", Json::object()}, {"config", config}}),
         test::apiErrorOutcome(invalid)},
        {"data null", ScriptedReply::json(Json{{"code", 0}, {"data", nullptr}}),
         test::apiErrorOutcome(invalid)},
        {"failure code",
         ScriptedReply::json(Json{{"code", 3}, {"msg", "Node offline"}, {"data", nullptr}}),
         test::apiErrorOutcome(QStringLiteral("Node offline"))},
        {"no code", ScriptedReply::json(Json{{"data", Json{{"config", config}}}}),
         test::apiErrorOutcome(QStringLiteral(""))},
        {"config not an object", ScriptedReply::envelope(Json{{"config", "mode: rule"}}),
         test::apiErrorOutcome(invalid)},
        {"neither", ScriptedReply::json(Json{{"code", 0}}), test::apiErrorOutcome(invalid)},
        {"a list", ScriptedReply::json(Json::array({config})), test::apiErrorOutcome(invalid)},
        {"text", ScriptedReply::text("mode: rule"), test::apiErrorOutcome(invalid)},
        {"code as text",
         ScriptedReply::json(Json{{"code", "0"}, {"data", Json{{"config", config}}}}),
         test::typeErrorOutcome()},
        {"request failed", ScriptedReply::json(Json{{"msg", "Node busy"}}, 503),
         test::apiErrorOutcome(QStringLiteral("Node busy"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _backend.route("/vpn/node/config/v5", {c.reply});
        EXPECT_EQ(test::outcomeOfRun(AppApi::getNodeConfig(Json{{"id", 1}})), c.outcome);
    }
    // The copy keeps the configuration's key order.
    _backend.route("/vpn/node/config/v5", {ScriptedReply::envelope(Json{{"config", config}})});
    // Sorted keys would put mixed-port first, so this exact text fails if the order is lost.
    EXPECT_EQ(test::runTask(AppApi::getNodeConfig(Json::object())).dump(),
              R"({"mode":"rule","mixed-port":7890,"proxies":[]})");
}

// login accepts any printable ASCII token up to AuthInterceptor::kMaxTokenLength, including an
// empty one. Line breaks, NUL, tab, non-ASCII bytes or a longer token fail as a type error, the
// same kind as an answer of the wrong shape.
TEST_F(AppApiTest, ASignInTokenThatCannotStandInAHeaderFailsLikeAMalformedAnswer) {
    struct Case {
        const char* name;
        std::string token;
        Outcome::Kind outcome;
    };
    const Case cases[] = {
        {"printable", "Tk-9.a_b~c+/=", Outcome::Kind::value},
        {"empty", "", Outcome::Kind::value},
        {"a line break", "tok\r\nX-Injected: 1", Outcome::Kind::typeError},
        {"a NUL", std::string("tok\0x", 5), Outcome::Kind::typeError},
        {"a tab", "tok\tx", Outcome::Kind::typeError},
        {"non-ASCII", "t\xC3\xB6k", Outcome::Kind::typeError},
        // Sent in every request's head; no real token comes near this.
        {"the longest a token may be", std::string(AuthInterceptor::kMaxTokenLength, 't'),
         Outcome::Kind::value},
        {"a printable 60 KiB", std::string(60 * 1024, 't'), Outcome::Kind::typeError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _backend.route("/v1/user/login", {ScriptedReply::envelope(Json{{"token", c.token}})});
        EXPECT_EQ(test::outcomeOfRun(AppApi::login(Json::object())).kind, c.outcome);
    }
}

TEST_F(AppApiTest, TheTokensTheBackendGivesAreMaskedInTheLogFromThenOn) {
    _backend.route("/v1/user/login", {ScriptedReply::envelope(Json{{"token", "session-s3cr3t"}})});
    _backend.route("/web/user/token",
                   {ScriptedReply::envelope(
                       Json{{"token", "web-s3cr3t"}, {"recharge", "https://pay.example/t"}})});
    // Both tokens are held as secrets once these calls return, so later log lines show *** in
    // their place.
    test::runTask(AppApi::login(Json::object()));
    test::runTask(AppApi::getWebToken());

    AppLogger::info(QStringLiteral("quoted: 'top up?t=web-s3cr3t' and session-s3cr3t"));
    // The web token is masked even inside a query string within quoted text.
    EXPECT_TRUE(logText().endsWith(QStringLiteral("INFO quoted: 'top up?t=***' and ***\n")))
        << logText().toStdString();
    // Clears the held secrets so that later tests' logs are not masked.
    HeldSecrets::resetForTesting();
}

// The text of `path`'s demo answer with `padText` (JSON) beside it. The pad is written out
// once per size and spliced in, not copied and written out again for every operation: the large
// cases are slow enough under the sanitisers as it is.
QByteArray paddedText(const Json& script, const std::string& path, const QByteArray& padText) {
    // Drops the closing brace and appends a pad field, so an answer like {"code":0} becomes
    // {"code":0,"pad":...}. An empty object is refused because the added comma would make it
    // invalid.
    QByteArray answer = QByteArray::fromStdString(demoAnswer(script, path).dump());
    EXPECT_TRUE(answer.endsWith('}') && answer != "{}") << answer.toStdString();
    answer.chop(1);
    return answer + R"(,"pad":)" + padText + '}';
}

// Each case pads every answer with text or values. Operations in the case's taking set must still
// read it. Every other asked operation must refuse it with a message about length or about the
// number of values.
TEST_F(AppApiTest, EveryOperationBoundsItsAnswerByItsLargestRealAnswer) {
    const Json script = demoScript();
    const std::set<std::string> lists = {"getMessage", "getUserSession"};
    const std::set<std::string> nodes = {"getNodeList"};
    const std::set<std::string> config = {"getNodeConfig"};
    const auto all = [](std::initializer_list<std::set<std::string>> groups) {
        std::set<std::string> joined;
        for (const auto& group : groups) {
            joined.insert(group.begin(), group.end());
        }
        return joined;
    };
    struct Case {
        const char* name;
        Json pad;
        // Which operations take the answer; every other refuses it as unreadable.
        std::set<std::string> taking;
        // Only these operations are asked (the large answers are slow to serve).
        std::optional<std::set<std::string>> asked = std::nullopt;
    };
    // The cases step across the limits. 100 KiB of text is taken only by lists, nodes and config,
    // 1.5 MiB and 5 MiB only by nodes and config, and 9 MiB by none. 300,000 values are taken only
    // by config, 20,001 node entries only by config, and 600,000 values by none.
    const Case cases[] = {
        {"100 KiB of text", std::string(100 * 1024, 'p'), all({lists, nodes, config})},
        {"1.5 MiB of text", std::string(1536 * 1024, 'p'), all({nodes, config})},
        {"5 MiB of text", std::string(5 * 1024 * 1024, 'p'), all({nodes, config}),
         all({nodes, config})},
        {"9 MiB of text", std::string(9 * 1024 * 1024, 'p'), {}, all({nodes, config})},
        {"8,000 nodes", test::nodeListEntries(8'000), all({nodes, config})},
        // Twice the largest real lists: some 5.2 MB and 522,000 values.
        {"18,000 nodes", test::nodeListEntries(18'000), all({nodes, config}), all({nodes, config})},
        // 600 KB, but more values than a list of messages may hold, and more entries in one list
        // than the node list may hold.
        {"300,000 values", Json(std::vector<int>(300'000, 0)), config},
        // More nodes than anyone can use, each as small as a node can be.
        {"20,001 entries", Json(std::vector<Json>(20'001, Json::object())), config,
         all({nodes, config})},
        // 1.2 MB, but more values than any answer may hold.
        {"600,000 values", Json(std::vector<int>(600'000, 0)), {}, all({nodes, config})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray padText = QByteArray::fromStdString(c.pad.dump());
        for (const Operation& op : everyOperation()) {
            // In the large cases, operations outside asked are skipped, not counted as refusals.
            if (c.asked && !c.asked->contains(op.name)) {
                continue;
            }
            SCOPED_TRACE(op.name);
            // The padded text is served as it is, with status 200 and a JSON content type.
            _backend.route(QByteArray::fromStdString(op.path),
                           {ScriptedReply::text(paddedText(script, op.path, padText), 200,
                                                "application/json")});
            const Outcome outcome = test::runTask(op.call());
            if (c.taking.contains(op.name)) {
                EXPECT_EQ(outcome.kind, Outcome::Kind::value);
            } else {
                EXPECT_EQ(outcome.kind, Outcome::Kind::apiError);
                // The two accepted texts are the length limit and the value-count limit.
                EXPECT_TRUE(outcome.text.contains(QStringLiteral(" is longer than ")) ||
                            outcome.text.contains(QStringLiteral(", more than any answer the app "
                                                                 "reads.")))
                    << outcome.text.toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace tolvex
