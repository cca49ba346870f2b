#include "http/app_http.h"

#include <QFile>

#include <gtest/gtest.h>

#include "common/error_text.h"
#include "common/global_data.h"
#include "common/held_secrets.h"
#include "common/preferences_store.h"
#include "common/shared_result.h"
#include "http/auth_interceptor.h"
#include "model/user_data.h"
#include "services/api_endpoint_resolver.h"
#include "stand_in_backend/stand_in_backend.h"
#include "support/api_outcome.h"
#include "support/qt_printers.h"
#include "support/single_backend_test_base.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::ScriptedReply;
using test::StandInBackend;

using test::apiErrorOutcome;
using test::Outcome;
using test::outcomeOf;
using test::typeErrorOutcome;

// value, apiError and typeError are short local names for the support Outcome builders, so each
// case table reads as a list of expected results.
Outcome value(const QString& json) {
    return test::valueOutcome(json);
}
Outcome apiError(const QString& text) {
    return apiErrorOutcome(text);
}
Outcome typeError() {
    return typeErrorOutcome();
}

// Drives the task through the test support and reduces its result or its failure to one Outcome,
// so calls with any result type T compare against a table with a single EXPECT_EQ.
template <typename T>
Outcome run(QCoro::Task<T> call) {
    return test::outcomeOfRun(std::move(call));
}

class AppHttpTest : public test::SingleBackendTestBase {
protected:
    // Every test shares the one AppHttp instance, so the token, device and endpoint it reads are
    // whatever the test has set before calling.
    AppHttp& http() { return AppHttp::getInstance(); }
};

TEST_F(AppHttpTest, HeadersCarryTheTokenAndTheDeviceWhileTheyAreSet) {
    // The one scripted reply answers every case's request; the cases differ only in the token and
    // device held in app data.
    _backend.route("/v1/user", {ScriptedReply::envelope(Json{{"id", 1}})});
    UserDevice device;
    device.uuid = QStringLiteral("0b8f-uuid");
    device.osType = QStringLiteral("Macos");
    struct Case {
        const char* name;
        std::optional<QString> token;
        std::optional<UserDevice> device;
        std::optional<QByteArray> authorization;
    };
    // authorization is the exact header expected, and nullopt means the header must be absent. A
    // token with a line break or a NUL, or one of 60 KiB (61440 characters), sends no
    // Authorization header at all. A token of exactly kMaxTokenLength characters still goes out
    // whole after "Bearer ".
    const Case cases[] = {
        // A fresh install: an empty token is still sent, and no device without its uuid.
        {"new state", QString(), std::nullopt, "Bearer "},
        {"signed in", QStringLiteral("tok-123"), device, "Bearer tok-123"},
        {"token cleared", std::nullopt, device, std::nullopt},
        // Stored by an earlier version: it would have begun a header of its own.
        {"token with a line break", QStringLiteral("tok\r\nX-Injected: 1"), device, std::nullopt},
        {"token with a NUL", QStringLiteral("tok") + QChar(0) + QStringLiteral("x"), device,
         std::nullopt},
        {"a printable 60 KiB token", QString(60 * 1024, u't'), device, std::nullopt},
        {"the longest token", QString(AuthInterceptor::kMaxTokenLength, u't'), device,
         "Bearer " + QByteArray(AuthInterceptor::kMaxTokenLength, 't')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first makes requests().value(0) this case's request rather than one left from
        // an earlier case.
        _backend.clearRequests();
        GlobalData::appData().token = c.token;
        // A case without a device stores a default UserDevice, which must lead to no device header
        // being sent.
        GlobalData::appData().userDevice = c.device.value_or(UserDevice());
        EXPECT_EQ(run(http().get<Json>(QStringLiteral("/v1/user"))).kind, Outcome::Kind::value);
        const test::RecordedRequest sent = _backend.requests().value(0);
        EXPECT_EQ(sent.header("authorization"), c.authorization);
        // No case may produce a header named X-Injected, which is what the line-break token would
        // create if it were sent as it is.
        EXPECT_FALSE(sent.header("x-injected").has_value());
        if (c.device) {
            const QByteArray header = sent.header("device").value_or(QByteArray());
            // The device header must decode as Base64 to the device's JSON text. Decoding with
            // AbortOnBase64DecodingErrors makes a malformed header fail the check instead of
            // decoding in part, and the next check pins the exact encoding that toBase64 produces.
            EXPECT_EQ(QByteArray::fromBase64(header, QByteArray::AbortOnBase64DecodingErrors),
                      c.device->toJsonText().toUtf8());
            EXPECT_EQ(header, c.device->toJsonText().toUtf8().toBase64());
        } else {
            EXPECT_FALSE(sent.header("device").has_value());
        }
    }
}

// Requests to the same paths come back through three kinds of call (typed GET, typed POST, untyped
// GET), so one envelope rule must serve each of them.
TEST_F(AppHttpTest, TheEnvelopeDecidesBetweenDataMessageAndTypeError) {
    const Json user = Json{{"token", "t-9"}, {"id", 9}, {"level", 1}};
    struct Case {
        const char* name;
        ScriptedReply reply;
        Outcome asRecord;
        Outcome untyped;
    };
    // asRecord is the outcome expected from the UserData calls and untyped the one from get<Json>.
    // Code 0 without data fails only the record, but gives null as Json. A non-zero or missing
    // code is an API error carrying msg, or empty text without one. A code given as text or as a
    // real, or a msg given as a number, is a type error for both. Array data fails only the
    // record.
    const Case cases[] = {
        {"success", ScriptedReply::envelope(user),
         value(json::compactText(UserData::fromJson(user).toJson())),
         value(json::compactText(user))},
        {"no data", ScriptedReply::json(Json{{"code", 0}}), typeError(),
         value(QStringLiteral("null"))},
        {"code 1 without msg", ScriptedReply::json(Json{{"code", 1}}), apiError(QStringLiteral("")),
         apiError(QStringLiteral(""))},
        {"code with msg", ScriptedReply::json(Json{{"code", 7}, {"msg", "Plan expired"}}),
         apiError(QStringLiteral("Plan expired")), apiError(QStringLiteral("Plan expired"))},
        {"no code", ScriptedReply::json(Json{{"msg", "who knows"}, {"data", user}}),
         apiError(QStringLiteral("who knows")), apiError(QStringLiteral("who knows"))},
        {"code as text", ScriptedReply::json(Json{{"code", "0"}, {"data", user}}), typeError(),
         typeError()},
        {"code as real", ScriptedReply::json(Json{{"code", 0.0}, {"data", user}}), typeError(),
         typeError()},
        {"msg as number", ScriptedReply::json(Json{{"code", 0}, {"msg", 3}, {"data", user}}),
         typeError(), typeError()},
        {"data of another shape", ScriptedReply::envelope(Json::array({user})), typeError(),
         value(json::compactText(Json::array({user})))},
        {"not an object", ScriptedReply::json(Json::array({1, 2})), typeError(), typeError()},
        {"plain text", ScriptedReply::text("all good"), typeError(), typeError()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both routes are set again for each case, so the GET and the POST see the same reply.
        _backend.route("/v1/user", {c.reply});
        _backend.route("/v1/user/login", {c.reply});
        // The expected success text is the reply passed through UserData::fromJson and toJson, so
        // it holds only what the record keeps of the reply.
        EXPECT_EQ(run(http().get<UserData>(QStringLiteral("/v1/user"))), c.asRecord);
        EXPECT_EQ(run(http().post<UserData>(QStringLiteral("/v1/user/login"))), c.asRecord);
        EXPECT_EQ(run(http().get<Json>(QStringLiteral("/v1/user"))), c.untyped);
    }
    // None of these is a failed request, so none is logged.
    EXPECT_TRUE(logLines(QStringLiteral("request failed")).isEmpty());
}

TEST_F(AppHttpTest, AFailedRequestFailsWithTheBestTextAndIsLogged) {
    // Two of the failing routes answer with a server status (500, 503) and two with a client
    // status (404, 400). One answers with plain text and one carries an empty msg.
    _backend.route("/p/500", {ScriptedReply::json(Json{{"code", 500}, {"msg", "Try later"}}, 500)});
    _backend.route("/p/503", {ScriptedReply::text("Service Unavailable", 503)});
    _backend.route("/p/404", {ScriptedReply::json(Json{{"code", 404}}, 404)});
    _backend.route("/p/empty-msg", {ScriptedReply::json(Json{{"msg", ""}}, 400)});
    struct Case {
        QByteArray path;
        QString text;
        qsizetype requests;
    };
    const QString origin = _backend.origin();
    // requests counts how often the single POST reached the server: four times for 500 and 503,
    // once for 404 and 400. The text shown is msg when it is non-empty, else a plain-text body,
    // else "<origin> answered with HTTP status N." An empty msg counts as no msg.
    const Case cases[] = {
        {"/p/500", QStringLiteral("Try later"), 4},
        {"/p/503", QStringLiteral("Service Unavailable"), 4},
        {"/p/404", origin + QStringLiteral(" answered with HTTP status 404."), 1},
        {"/p/empty-msg", origin + QStringLiteral(" answered with HTTP status 400."), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Clearing the log means the three lines checked below are exactly those from this case's
        // three calls.
        clearLog();
        const QString path = QString::fromLatin1(c.path);
        // The POST carries a password field, which the final check requires to stay out of the
        // log.
        EXPECT_EQ(run(http().post<Json>(path, Json{{"password", "hunter2"}})), apiError(c.text));
        // The count is taken before the GET and the postRaw, so it covers only the POST's
        // attempts.
        EXPECT_EQ(_backend.requestsTo(c.path).size(), c.requests);
        EXPECT_EQ(run(http().get<Json>(path)), apiError(c.text));
        EXPECT_EQ(run(http().postRaw(path, Json::object())), apiError(c.text));
        const QStringList lines = logLines(QStringLiteral("request failed"));
        // ASSERT guards the indexing below. Each failed call logs one ERROR line naming its method
        // ("POST raw" for postRaw), then the path, then the reason.
        ASSERT_EQ(lines.size(), 3);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ERROR [HTTP] POST request failed: ") +
                                        path + QStringLiteral(": ")));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("ERROR [HTTP] GET request failed: ") + path +
                                        QStringLiteral(": ")));
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("ERROR [HTTP] POST raw request failed: ") +
                                        path + QStringLiteral(": ")));
    }
    // Whatever each failure's text was, the posted password reaches no line of the log.
    EXPECT_FALSE(logText().contains(QStringLiteral("hunter2")));
}

TEST_F(AppHttpTest, AServersTextIsCutBeforeItIsShownOrLogged) {
    // The page is 4 MiB with a bearer line first, and the msg is 1 MiB. Both far exceed
    // kMaxMessageLength, so the shown text must be cut.
    const QByteArray page =
        "Authorization: Bearer s3cr3t-token\n" + QByteArray(4 * 1024 * 1024, 'x');
    const std::string longMsg(1024 * 1024, 'm');
    struct Case {
        const char* name;
        ScriptedReply reply;
        QString shown;
    };
    // The first kMaxMessageLength bytes read as Latin-1 give the same count of characters, because
    // the page is ASCII.
    const QString cutPage = QString::fromLatin1(page.first(ApiError::kMaxMessageLength));
    // A long text is cut to kMaxMessageLength characters followed by an ellipsis (U+2026). This
    // happens whether it is a plain-text page, the msg of a status-500 reply, or the msg of a
    // code-1 refusal, while "No" is under the bound and stays whole.
    const Case cases[] = {
        {"an error page", ScriptedReply::text(page, 500), cutPage + QChar(0x2026)},
        {"an error's msg", ScriptedReply::json(Json{{"msg", longMsg}}, 500),
         QString(ApiError::kMaxMessageLength, u'm') + QChar(0x2026)},
        {"a refusal's msg", ScriptedReply::json(Json{{"code", 1}, {"msg", longMsg}}),
         QString(ApiError::kMaxMessageLength, u'm') + QChar(0x2026)},
        {"a short text stays whole", ScriptedReply::json(Json{{"code", 1}, {"msg", "No"}}),
         QStringLiteral("No")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _backend.route("/v1/user", {c.reply});
        // Within the bound of the largest answers, where such a page still arrives whole.
        EXPECT_EQ(run(http().get<Json>(QStringLiteral("/v1/user"), reply_bounds::kNodeConfig)),
                  apiError(c.shown));
    }
    // After four failures that each carried up to 4 MiB, the log file stays below 4096 bytes, so
    // the log receives the cut text and not the whole answer.
    EXPECT_LT(QFile(logFilePath()).size(), 4096);
    // The log never holds the token written on the page's first line, even where the shown text
    // keeps that line.
    EXPECT_FALSE(logText().contains(QStringLiteral("s3cr3t")));
}

// After the cut the log's cleaning would know only half of a held secret: it is masked before,
// wherever in it the cut falls, and where the cut leaves its beginning that is masked too.
TEST_F(AppHttpTest, ASecretTheAppHoldsIsMaskedBeforeTheServersTextIsCut) {
    // The token is registered with HeldSecrets, and showsAPiece looks for any three-character
    // slice of it, so a token that was cut partway still counts as shown.
    const QString token = QStringLiteral("demo-session-4f9a2c");
    HeldSecrets::remember(HeldSecrets::Kind::sessionToken, token);
    const auto showsAPiece = [&](const QString& text) {
        for (qsizetype at = 0; at + 3 <= token.size(); ++at) {
            if (text.contains(token.sliced(at, 3))) {
                return true;
            }
        }
        return false;
    };
    // before runs over the token's length below the bound, so the cut falls at each offset in
    // turn. With this 19-character token, before = kMaxMessageLength - 19 ends the token exactly
    // at the cut, and before = kMaxMessageLength - 1 leaves only its first character inside the
    // bound.
    for (qsizetype before = ApiError::kMaxMessageLength - token.size();
         before < ApiError::kMaxMessageLength; ++before) {
        SCOPED_TRACE(before);
        const std::string msg = std::string(std::size_t(before), 'm') + token.toStdString() +
                                " was refused";
        _backend.route("/v1/user", {ScriptedReply::json(Json{{"code", 1}, {"msg", msg}})});
        // Code 1 makes the call throw ApiError, which is caught here so its message can be checked
        // directly. The ADD_FAILURE runs only if nothing was thrown.
        try {
            test::runTask(http().get<Json>(QStringLiteral("/v1/user")));
            ADD_FAILURE() << "the call succeeded";
        } catch (const ApiError& error) {
            EXPECT_FALSE(showsAPiece(error.message())) << error.message().toStdString();
            // The bound allows one character more than kMaxMessageLength for the ellipsis that
            // marks the cut.
            EXPECT_LE(error.message().size(), ApiError::kMaxMessageLength + 1);
            // The caught error is also logged through errorText, so the check after the loop also
            // covers the log's handling of the already cut message.
            AppLogger::error(QStringLiteral("getUserInfo failed"),
                             errorText(std::current_exception()));
        }
    }
    // Across every offset of the cut, no three-character piece of the token reaches the log.
    EXPECT_FALSE(showsAPiece(logText())) << logText().toStdString();
    // Resetting keeps the registered token from carrying into later tests.
    HeldSecrets::resetForTesting();
}

TEST_F(AppHttpTest, ATransportFailureFailsWithItsOwnMessage) {
    // A backend that listened and then closed leaves an origin where nothing accepts connections,
    // so the login fails in transport and never gets a status.
    StandInBackend gone;
    ASSERT_TRUE(gone.listen());
    const QString origin = gone.origin();
    gone.close();
    // The closed origin is the resolver's only candidate, so AppHttp sends there.
    ApiEndpointResolver::setCandidatesForTesting({origin});
    const Outcome outcome = run(http().post<Json>(QStringLiteral("/v1/user/login")));
    EXPECT_EQ(outcome.kind, Outcome::Kind::apiError);
    // The message names the origin that could not be reached, and the check accepts any text after
    // it.
    EXPECT_TRUE(outcome.text.startsWith(QStringLiteral("Could not connect to ") + origin))
        << outcome.text.toStdString();
}

TEST_F(AppHttpTest, BodiesAreSentAsGivenAndRawCallsSkipTheEnvelope) {
    // post<Json> without a body sends "{}", and with a body it keeps the given key order. postRaw
    // returns the whole JSON, object or array, without unwrapping an envelope.
    _backend.route("/post", {ScriptedReply::envelope(nullptr)});
    _backend.route("/raw", {ScriptedReply::json(Json{{"config", {{"mode", "rule"}}}})});
    _backend.route("/raw-list", {ScriptedReply::json(Json::array({1, 2}))});
    _backend.route("/v1/geoIp", {ScriptedReply::json(Json{{"code", 0}}, 299)});
    EXPECT_EQ(run(http().post<Json>(QStringLiteral("/post"))), value(QStringLiteral("null")));
    EXPECT_EQ(run(http().post<Json>(QStringLiteral("/post"), Json{{"b", 2}, {"a", 1}})),
              value(QStringLiteral("null")));
    EXPECT_EQ(run(http().postRaw(QStringLiteral("/raw"), Json{{"id", 3}})),
              value(QStringLiteral(R"({"config":{"mode":"rule"}})")));
    EXPECT_EQ(run(http().postRaw(QStringLiteral("/raw-list"), Json::object())),
              value(QStringLiteral("[1,2]")));
    // rawGet hands back the HTTP response itself. Status 299 counts as success, and the body keeps
    // its code field instead of being unwrapped.
    const HttpResponse whole = test::runTask(http().rawGet(QStringLiteral("/v1/geoIp")));
    EXPECT_EQ(whole.status, 299);
    EXPECT_EQ(whole.body.value("code", -1), 0);

    const auto posts = _backend.requestsTo("/post");
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].body, "{}");
    EXPECT_EQ(posts[1].body, R"({"b":2,"a":1})");
    EXPECT_EQ(_backend.requestsTo("/raw").value(0).body, R"({"id":3})");
    // A GET sends no body.
    EXPECT_TRUE(_backend.requestsTo("/v1/geoIp").value(0).body.isEmpty());
}

TEST_F(AppHttpTest, RawGetHandsOverTheClientFailure) {
    // Unlike get and post, rawGet lets the client's own HttpFailure through, with its status, and
    // logs nothing about the 418.
    _backend.route("/v1/geoIp", {ScriptedReply::json(Json{{"code", 1}}, 418)});
    std::optional<int> status;
    try {
        test::runTask(http().rawGet(QStringLiteral("/v1/geoIp")));
    } catch (const HttpFailure& failure) {
        status = failure.status();
    }
    EXPECT_EQ(status, 418);
    EXPECT_TRUE(logLines(QStringLiteral("request failed")).isEmpty());
}

TEST_F(AppHttpTest, TheClientFollowsTheEndpointTheResolverAdopts) {
    StandInBackend next;
    ASSERT_TRUE(next.listen());
    // The first candidate answers geoIp with code 1 and the second with code 0 and data, so race()
    // adopts the second.
    _backend.route("/v1/geoIp", {ScriptedReply::json(Json{{"code", 1}})});
    next.route("/v1/geoIp",
               {ScriptedReply::json(Json::parse(R"({"code":0,"data":{"ip":"1.1.1.1"}})"))});
    next.route("/v1/message", {ScriptedReply::envelope(Json{{"list", Json::array()}})});
    ApiEndpointResolver::setCandidatesForTesting({_backend.origin(), next.origin()});
    // Before the race, the client sends to the first candidate.
    EXPECT_EQ(http().baseUrl(), _backend.origin());

    EXPECT_EQ(test::runTask(ApiEndpointResolver::race()), next.origin());
    EXPECT_EQ(http().baseUrl(), next.origin());
    // After adopting, a later call goes to the new origin, and the change is logged as exactly one
    // INFO line.
    EXPECT_EQ(run(http().get<Json>(QStringLiteral("/v1/message"))).kind, Outcome::Kind::value);
    EXPECT_EQ(next.requestsTo("/v1/message").size(), 1);
    EXPECT_EQ(
        logLines(QStringLiteral("backend client now sends to")),
        (QStringList{QStringLiteral("INFO [HTTP] backend client now sends to ") + next.origin()}));
}

// The 401 path: the token goes, one guest sign-in runs however many 401s arrive, and the call
// still fails with the server's text.
class AppHttpUnauthorisedTest : public AppHttpTest {
protected:
    // Both routes answer 401 with a msg. The stale token is set so the test can check that it is
    // cleared and never logged.
    void SetUp() override {
        AppHttpTest::SetUp();
        _backend.route("/v1/user", {ScriptedReply::json(Json{{"msg", "Token expired"}}, 401)});
        _backend.route("/v1/user/login", {ScriptedReply::json(Json{{"msg", "Nope"}}, 401)});
        GlobalData::appData().token = QStringLiteral("stale-token");
    }

    // Signs in through the backend (which answers 401) and then waits until told to end.
    void installSignIn() {
        // The installed sign-in counts its runs, posts the login (which also gets a 401), and
        // records the text of that outcome. It then waits on _release, which keeps AuthInterceptor
        // signing in until the test completes _release.
        AuthInterceptor::setGuestSignIn([this]() -> QCoro::Task<> {
            ++_signIns;
            const Outcome login = co_await outcomeOf(
                AppHttp::getInstance().post<UserData>(QStringLiteral("/v1/user/login")));
            _loginOutcomes.append(login.text);
            co_await _release.wait();
        });
    }

    // _signIns counts sign-in runs, _loginOutcomes holds each sign-in's login text, and _release
    // holds each sign-in open until it is completed.
    int _signIns = 0;
    QStringList _loginOutcomes;
    SharedResult<bool> _release;
};

TEST_F(AppHttpUnauthorisedTest, ABurstOf401sStartsOneGuestSignIn) {
    installSignIn();
    QList<Outcome> outcomes;
    auto call = [](QList<Outcome>* into) -> QCoro::Task<> {
        into->append(
            co_await outcomeOf(AppHttp::getInstance().get<UserData>(QStringLiteral("/v1/user"))));
    };
    // The three calls start without being awaited, so their 401s arrive while a single sign-in is
    // still running.
    for (int i = 0; i < 3; ++i) {
        call(&outcomes);
    }
    // Waits until all three calls have ended and the one sign-in's own login has ended.
    ASSERT_TRUE(
        test::waitUntil([&] { return outcomes.size() == 3 && _loginOutcomes.size() == 1; }));
    for (const Outcome& outcome : outcomes) {
        EXPECT_EQ(outcome, apiError(QStringLiteral("Token expired")));
    }
    // The sign-in's own 401 started no other sign-in.
    EXPECT_EQ(_signIns, 1);
    EXPECT_EQ(_loginOutcomes, (QStringList{QStringLiteral("Nope")}));
    // The sign-in is still running because it waits on _release.
    EXPECT_TRUE(AuthInterceptor::isSigningIn());
    EXPECT_FALSE(GlobalData::appData().token.has_value());
    // Cleared in memory only; the sign-in saves when it has a new token.
    EXPECT_FALSE(GlobalData::hasPendingSave());
    EXPECT_FALSE(PreferencesStore::instance().getString(GlobalData::kAppDataKey).has_value());
    // Requests after the clear carry no token, and no token reaches the log.
    EXPECT_FALSE(
        _backend.requestsTo("/v1/user/login").value(0).header("authorization").has_value());
    EXPECT_FALSE(logText().contains(QStringLiteral("stale-token")));
    // Four 401s are logged: the three calls plus the sign-in's own login.
    EXPECT_EQ(logLines(QStringLiteral("Received 401")).size(), 4);
    EXPECT_EQ(logLines(QStringLiteral("Received 401")).value(0),
              QStringLiteral("WARN [HTTP] Received 401 Unauthorized, clearing token"));

    // Once the sign-in has ended, the next 401 starts another.
    _release.complete(true);
    ASSERT_TRUE(test::waitUntil([] { return !AuthInterceptor::isSigningIn(); }));
    EXPECT_EQ(run(http().get<UserData>(QStringLiteral("/v1/user"))),
              apiError(QStringLiteral("Token expired")));
    ASSERT_TRUE(test::waitUntil([&] { return _signIns == 2 && _loginOutcomes.size() == 2; }));
    ASSERT_TRUE(test::waitUntil([] { return !AuthInterceptor::isSigningIn(); }));
}

TEST_F(AppHttpUnauthorisedTest, WithoutASignInTheFallbackFailureIsLogged) {
    // This test installs no sign-in. The 401 still clears the token and fails with the server's
    // text, and the log says why the fallback could not run.
    EXPECT_EQ(run(http().get<UserData>(QStringLiteral("/v1/user"))),
              apiError(QStringLiteral("Token expired")));
    EXPECT_FALSE(GlobalData::appData().token.has_value());
    EXPECT_EQ(logLines(QStringLiteral("Failed to fallback")),
              (QStringList{QStringLiteral(
                  "ERROR [HTTP] Failed to fallback to guest login: no guest sign-in is "
                  "available yet")}));
}

}  // namespace
}  // namespace tolvex
