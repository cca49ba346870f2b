#include "http/http_client.h"

#include <gtest/gtest.h>

#include "fixture_paths.h"
#include "stand_in_backend/stand_in_backend.h"
#include "support/free_port.h"
#include "support/http_test_support.h"
#include "support/qt_printers.h"
#include "support/stand_in_program.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::ScriptedReply;
using test::StandInBackend;

class HttpClientTest : public ::testing::Test {
protected:
    // If the backend cannot listen, the test stops here instead of failing on every request.
    void SetUp() override { ASSERT_TRUE(_backend.listen()); }

    // An empty baseUrl means the fixture's own backend; the other fields keep their defaults.
    HttpClient::Settings settings(QString baseUrl = {}) const {
        return {.baseUrl = baseUrl.isEmpty() ? _backend.origin() : baseUrl};
    }

    StandInBackend _backend;
};

TEST_F(HttpClientTest, SendsTheRequestAsBuiltAndDecodesTheAnswerByItsContentType) {
    _backend.route("/json", {ScriptedReply::json(Json{{"b", 1}, {"a", 0.0}})});
    _backend.route("/text", {ScriptedReply::text("plain words")});
    _backend.route("/empty", {ScriptedReply::text("", 200, "application/json")});
    HttpClient client(settings());

    HttpRequestOptions post =
        HttpRequestOptions::post(QStringLiteral("/json"), Json{{"z", 1}, {"a", "é"}});
    post.headers.set("X-Probe", "yes");
    const HttpResponse json = test::runTask(client.fetch(post));
    EXPECT_EQ(json.status, 200);
    // The body keeps the server's key order and writes 0.0 as a real, so it is the parsed answer
    // as sent.
    EXPECT_EQ(json.body.dump(), R"({"b":1,"a":0.0})");
    EXPECT_EQ(test::runTask(client.fetch(HttpRequestOptions::get(QStringLiteral("/text")))).body,
              "plain words");
    // An empty body under application/json decodes to null, whereas malformed JSON under the same
    // type fails with formatError.
    EXPECT_TRUE(test::runTask(client.fetch(HttpRequestOptions::get(QStringLiteral("/empty"))))
                    .body.is_null());

    const test::RecordedRequest sent = _backend.requestsTo("/json").value(0);
    EXPECT_EQ(sent.method, "POST");
    // The POST body is the given JSON in its given key order, with "é" sent as UTF-8 and the
    // content type set; the GET carries neither a body nor a content type.
    EXPECT_EQ(sent.body, R"({"z":1,"a":"é"})");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(sent.header("x-probe"), "yes");
    const test::RecordedRequest get = _backend.requestsTo("/text").value(0);
    EXPECT_EQ(get.method, "GET");
    EXPECT_TRUE(get.body.isEmpty());
    EXPECT_FALSE(get.header("content-type").has_value());
}

TEST_F(HttpClientTest, EachWayOfFailingHasItsKind) {
    test::SilentListener silent;
    ASSERT_TRUE(silent.isListening());
    StandInBackend tls;
    ASSERT_TRUE(tls.listenTls(QString::fromUtf8(test::fixtures::standInTlsCertificate),
                              QString::fromUtf8(test::fixtures::standInTlsKey)));
    _backend.route("/missing", {ScriptedReply::json(Json{{"msg", "gone"}}, 404)});
    _backend.route("/hang", {ScriptedReply::hang()});
    _backend.route("/slow", {ScriptedReply::json(Json::object()).after(3s)});
    _backend.route("/cut", {ScriptedReply::closeMidReply()});
    _backend.route("/broken", {ScriptedReply::text("{not json", 200, "application/json")});
    _backend.route("/many", {ScriptedReply::json(Json(std::vector<int>(5, 0)))});
    _backend.route("/stall", {ScriptedReply::stall()});

    // timeouts supplies the time-out fields, and an empty baseUrl means the fixture's backend.
    // cause defaults to none, which the status, time-out and connection cases expect.
    struct Case {
        const char* name;
        QString baseUrl;
        HttpRequestOptions request;
        HttpClient::Settings timeouts;
        HttpFailureKind kind;
        HttpFailureCause cause = HttpFailureCause::none;
    };
    // generous keeps the default time-outs. Each short Settings lowers only its own phase to 300
    // ms, so a time-out failure shows which phase's timer fired.
    const HttpClient::Settings generous;
    HttpClient::Settings shortConnect, shortSend, shortReceive;
    shortConnect.connectTimeout = 300ms;
    shortSend.sendTimeout = 300ms;
    shortReceive.receiveTimeout = 300ms;
    // More than the socket buffers of both ends hold, so the upload stalls for real.
    const Json hugeBody = Json{{"filler", std::string(24 * 1024 * 1024, 'x')}};
    // /hang never answers and /slow answers after 3 s, both past a 300 ms receive time-out. A
    // reply closed midway is unknown with cause exception. refusedOrigin must fail at once as
    // connectionError, while the silent listener's origin must run out the 300 ms connect
    // time-out.
    const Case cases[] = {
        {"status 404",
         {},
         HttpRequestOptions::get(QStringLiteral("/missing")),
         generous,
         HttpFailureKind::badResponse},
        {"no answer",
         {},
         HttpRequestOptions::get(QStringLiteral("/hang")),
         shortReceive,
         HttpFailureKind::receiveTimeout},
        {"late answer",
         {},
         HttpRequestOptions::get(QStringLiteral("/slow")),
         shortReceive,
         HttpFailureKind::receiveTimeout},
        {"closed mid-reply",
         {},
         HttpRequestOptions::get(QStringLiteral("/cut")),
         generous,
         HttpFailureKind::unknown,
         HttpFailureCause::exception},
        {"not JSON",
         {},
         HttpRequestOptions::get(QStringLiteral("/broken")),
         generous,
         HttpFailureKind::unknown,
         HttpFailureCause::formatError},
        {"more values than the request's bound",
         {},
         [] {
             HttpRequestOptions request = HttpRequestOptions::get(QStringLiteral("/many"));
             // The body "[0,0,0,0,0]" fits easily in 1024 bytes, so only the bound's second field,
             // which the case's name ties to the count of values, can refuse it.
             request.replyBound = ReplyBound{1024, 5};
             return request;
         }(),
         generous,
         HttpFailureKind::unknown,
         HttpFailureCause::tooLarge},
        {"stalled upload",
         {},
         HttpRequestOptions::post(QStringLiteral("/stall"), hugeBody),
         shortSend,
         HttpFailureKind::sendTimeout},
        {"refused", test::refusedOrigin(), HttpRequestOptions::get(QStringLiteral("/x")), generous,
         HttpFailureKind::connectionError},
        {"never connects", silent.origin(), HttpRequestOptions::get(QStringLiteral("/x")),
         shortConnect, HttpFailureKind::connectionTimeout},
        {"self-signed certificate", tls.origin(), HttpRequestOptions::get(QStringLiteral("/x")),
         generous, HttpFailureKind::badCertificate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh client with its own time-outs and origin, so no state passes from
        // one case to the next.
        HttpClient::Settings clientSettings = c.timeouts;
        clientSettings.baseUrl = c.baseUrl.isEmpty() ? _backend.origin() : c.baseUrl;
        HttpClient client(clientSettings);
        const std::optional<HttpFailure> failure = test::failureOf(client.fetch(c.request));
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind(), c.kind) << failure->describe().toStdString();
        EXPECT_EQ(failure->cause(), c.cause);
        // Each failure, whatever its kind, carries a message.
        EXPECT_FALSE(failure->message().isEmpty());
    }
    // The TLS backend recorded no request, so nothing was sent once the certificate was refused.
    EXPECT_TRUE(tls.requests().isEmpty());
}

TEST_F(HttpClientTest, BadResponseCarriesTheAnswerAndEveryStatusCanBeAccepted) {
    _backend.route("/teapot", {ScriptedReply::json(Json{{"msg", "short and stout"}}, 418)});
    HttpClient strict(settings());
    const auto failure =
        test::failureOf(strict.fetch(HttpRequestOptions::get(QStringLiteral("/teapot"))));
    ASSERT_TRUE(failure.has_value());
    // A badResponse failure keeps the status, the parsed body and the request with its full URL.
    EXPECT_EQ(failure->status(), 418);
    EXPECT_EQ(failure->response()->body.value("msg", ""), "short and stout");
    EXPECT_EQ(failure->request().url().toString(), _backend.origin() + QStringLiteral("/teapot"));

    HttpClient::Settings lenient = settings();
    // With acceptEveryStatus set, the same 418 comes back as a response instead of a failure.
    lenient.acceptEveryStatus = true;
    HttpClient accepting(lenient);
    EXPECT_EQ(
        test::runTask(accepting.fetch(HttpRequestOptions::get(QStringLiteral("/teapot")))).status,
        418);
}

TEST_F(HttpClientTest, EachTimerCoversOnlyItsOwnPhase) {
    // A connection made at once and an answer after a while: the short connect and send
    // time-outs must not end a request that is waiting for its answer.
    _backend.route("/slow", {ScriptedReply::json(Json{{"ok", true}}).after(1500ms)});
    // The answer comes 1500 ms after the request, three times the 500 ms connect and send
    // time-outs. A status of 200 shows that neither timer was still running during the wait.
    HttpClient::Settings clientSettings = settings();
    clientSettings.connectTimeout = 500ms;
    clientSettings.sendTimeout = 500ms;
    HttpClient client(clientSettings);
    EXPECT_EQ(test::runTask(
                  client.fetch(HttpRequestOptions::post(QStringLiteral("/slow"), Json::object())))
                  .status,
              200);
}

// What a cut-off answer may cost besides its body: Qt's buffers, and under AddressSanitizer the
// freed memory that its quarantine keeps resident (256 MiB at most). An answer read without a
// bound costs gigabytes either way.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kHeldBesideTheBody = (256 + 16) * 1024 * 1024;
#else
constexpr qint64 kHeldBesideTheBody = 16 * 1024 * 1024;
#endif

TEST_F(HttpClientTest, AnAnswerBeyondTheBoundIsRefusedWithoutBeingHeld) {
    // From another process, so that this one's peak is the client's alone: what a server in
    // this process keeps queued depends on how the two happen to be scheduled.
    using namespace test::stand_in_script;
    // The server runs in another process and offers two endless routes. The first streams 64 KiB
    // pieces without a length, and the second announces 1 GiB and sends one space per second.
    const test::StandInProgram server(
        {{"routes",
          {// As fast as the client takes it, with no length announced.
           route("GET", "/endless",
                 {{{"action", "endless"}, {"text", std::string(64 * 1024, ' ')}}}),
           // Claims 1 GiB and then drips, so that only the announced length can end it soon.
           route("GET", "/announced",
                 {{{"action", "endless"},
                   {"text", " "},
                   {"everyMs", 1000},
                   {"announcedLength", qint64(1) << 30}}})}}},
        1);
    // The endless answer is cut at a bound of its request's own, small enough to arrive well
    // within the time-outs on a slow machine; the announced one meets the client's bound. The
    // time-outs only end a client that kept reading, which the failure's kind would show.
    HttpClient::Settings brief = settings(test::StandInProgram::origin(server.ports()[0]));
    // A receive time-out of 10 s and a deadline of 20 s are far longer than either refusal should
    // take. A failure of kind receiveTimeout would show that the client kept reading.
    brief.receiveTimeout = 10s;
    brief.deadline = 20s;
    HttpClient client(brief);
    struct Case {
        QString path;
        std::optional<ReplyBound> bound;
        QString boundText;
    };
    // /endless is cut by its own 1 MiB bound. /announced has no request bound, so the client's
    // bound, named as 32 MiB in the message, refuses the announced length.
    const Case cases[] = {
        {QStringLiteral("/endless"), ReplyBound{1024 * 1024, kMaxJsonValues},
         QStringLiteral("1 MiB")},
        {QStringLiteral("/announced"), std::nullopt, QStringLiteral("32 MiB")},
    };
    // Peak resident memory is read before the two fetches, and its growth must stay under
    // kMaxReplyBytes plus kHeldBesideTheBody.
    const qint64 peakBefore = test::peakResidentBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        HttpRequestOptions request = HttpRequestOptions::get(c.path);
        request.replyBound = c.bound;
        const auto failure = test::failureOf(client.fetch(request));
        ASSERT_TRUE(failure.has_value());
        // Kind unknown with cause tooLarge, and not receiveTimeout, shows that the client stopped
        // at the bound.
        EXPECT_EQ(failure->kind(), HttpFailureKind::unknown) << failure->describe().toStdString();
        EXPECT_EQ(failure->cause(), HttpFailureCause::tooLarge);
        EXPECT_EQ(failure->message(), QStringLiteral("The answer from %1 is longer than %2, "
                                                     "more than any answer the app reads.")
                                          .arg(brief.baseUrl, c.boundText));
    }
    EXPECT_LT(test::peakResidentBytes() - peakBefore,
              HttpClient::kMaxReplyBytes + kHeldBesideTheBody);
}

TEST_F(HttpClientTest, AnAnswerThatDripsForeverEndsAtTheDeadline) {
    // Each piece comes well within the receive time-out, which therefore never runs out.
    _backend.route("/drip", {ScriptedReply::endless(" ", 100ms)});
    HttpClient::Settings dripping = settings();
    dripping.receiveTimeout = 1s;
    dripping.deadline = 1500ms;
    HttpClient client(dripping);
    const auto failure =
        test::failureOf(client.fetch(HttpRequestOptions::get(QStringLiteral("/drip"))));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), HttpFailureKind::receiveTimeout);
    // The deadline failure is still of kind receiveTimeout, but its message gives the deadline in
    // milliseconds.
    EXPECT_EQ(failure->message(), QStringLiteral("The request to %1 did not complete within "
                                                 "1500 ms.")
                                      .arg(_backend.origin()));
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWithinTheOrigin) {
    StandInBackend elsewhere;
    ASSERT_TRUE(elsewhere.listen());
    elsewhere.route("/landing", {ScriptedReply::json(Json{{"ok", true}})});
    // /here redirects within the same origin and is followed with the Authorization header kept.
    // /away points at another backend and is not followed.
    _backend.route("/here",
                   {ScriptedReply::redirect(_backend.origin() + QStringLiteral("/landing"))});
    _backend.route("/landing", {ScriptedReply::json(Json{{"ok", true}})});
    _backend.route("/away",
                   {ScriptedReply::redirect(elsewhere.origin() + QStringLiteral("/landing"))});
    HttpClient client(settings());
    HttpRequestOptions here = HttpRequestOptions::get(QStringLiteral("/here"));
    here.headers.set("Authorization", "Bearer secret");
    EXPECT_EQ(test::runTask(client.fetch(here)).body.value("ok", false), true);
    EXPECT_EQ(_backend.requestsTo("/landing").value(0).header("authorization"), "Bearer secret");

    HttpRequestOptions away = HttpRequestOptions::get(QStringLiteral("/away"));
    away.headers.set("Authorization", "Bearer secret");
    const auto failure = test::failureOf(client.fetch(away));
    ASSERT_TRUE(failure.has_value());
    // The refused redirect surfaces as badResponse with its 302, and the other backend receives
    // nothing, so the header never leaves the origin.
    EXPECT_EQ(failure->kind(), HttpFailureKind::badResponse);
    EXPECT_EQ(failure->status(), 302);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

// Each redirect that is followed sends the request again, its body included.
TEST_F(HttpClientTest, ARedirectLoopStopsAfterAFewAndSaysSo) {
    // A 307 keeps the method and body, so each follow is another POST.
    _backend.route("/loop",
                   {ScriptedReply::redirect(_backend.origin() + QStringLiteral("/loop"), 307)});
    HttpClient client(settings());
    const auto failure = test::failureOf(
        client.fetch(HttpRequestOptions::post(QStringLiteral("/loop"), Json{{"a", 1}})));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), HttpFailureKind::badResponse);
    EXPECT_EQ(failure->status(), 307);
    EXPECT_EQ(failure->message(),
              QStringLiteral("%1 redirected the request more than 5 times; it was not sent again.")
                  .arg(_backend.origin()));
    const auto sent = _backend.requestsTo("/loop");
    // The first request plus one per followed redirect gives kMaxRedirects + 1 requests, the last
    // of them still a POST with its body.
    ASSERT_EQ(sent.size(), HttpClient::kMaxRedirects + 1);
    EXPECT_EQ(sent.last().method, "POST");
    EXPECT_EQ(sent.last().body, R"({"a":1})");
}

// Qt holds no more of an answer than its read buffer before it tells of its head, so a head
// longer than that stalls out of sight; the time-out says it may have been one.
TEST_F(HttpClientTest, AReplyHeadLongerThanTheClientReadsIsToldAsSuch) {
    ScriptedReply longHead = ScriptedReply::json(Json::object());
    // A 2 MiB header pads the head past the 1 MiB the client reads.
    longHead.withHeader("X-Pad", QByteArray(2 * 1024 * 1024, 'a'));
    _backend.route("/long", {longHead});
    _backend.route("/slow", {ScriptedReply::json(Json::object()).after(5s)});
    HttpClient::Settings brief = settings();
    brief.receiveTimeout = 1s;
    HttpClient client(brief);
    // The long head and an answer 5 s late both run out the 1 s receive time-out, and both get one
    // message that names each possibility.
    for (const char* path : {"/long", "/slow"}) {
        SCOPED_TRACE(path);
        const auto failure =
            test::failureOf(client.fetch(HttpRequestOptions::get(QString::fromLatin1(path))));
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind(), HttpFailureKind::receiveTimeout);
        EXPECT_EQ(failure->message(),
                  QStringLiteral("%1 sent no answer within 1 s, or one whose head is longer than "
                                 "the 1 MiB the app reads.")
                      .arg(_backend.origin()));
    }
}

TEST_F(HttpClientTest, ClosingTheClientCancelsWhatIsInFlight) {
    _backend.route("/hang", {ScriptedReply::hang()});
    auto client = std::make_unique<HttpClient>(settings());
    std::optional<HttpFailure> aborted;
    std::optional<HttpFailure> destroyed;
    // capture is started without being awaited. It stores the fetch's failure when one arrives,
    // and the waits poll for it.
    auto capture = [](QCoro::Task<HttpResponse> task,
                      std::optional<HttpFailure>* into) -> QCoro::Task<> {
        *into = co_await test::failureTask(std::move(task));
    };
    capture(client->fetch(HttpRequestOptions::get(QStringLiteral("/hang"))), &aborted);
    // Waiting until the server has the request makes the cancel hit a request that is really in
    // flight.
    ASSERT_TRUE(test::waitUntil([&] { return _backend.requests().size() == 1; }));
    client->abortAll();
    ASSERT_TRUE(test::waitUntil([&] { return aborted.has_value(); }));
    EXPECT_EQ(aborted->kind(), HttpFailureKind::cancelled);

    capture(client->fetch(HttpRequestOptions::get(QStringLiteral("/hang"))), &destroyed);
    ASSERT_TRUE(test::waitUntil([&] { return _backend.requests().size() == 2; }));
    // Destroying the client ends its pending fetch the same way abortAll does, as cancelled.
    client.reset();
    ASSERT_TRUE(test::waitUntil([&] { return destroyed.has_value(); }));
    EXPECT_EQ(destroyed->kind(), HttpFailureKind::cancelled);
}

// Records what passes through it and can be told to resolve failures.
class RecordingInterceptor : public HttpInterceptor {
public:
    // trace is held by reference, so it must outlive the client that owns the interceptor; each
    // test declares it before the client.
    RecordingInterceptor(QString name, std::vector<QString>& trace) : _name(name), _trace(trace) {}

    // When resolveWith is set, onError turns any failure into that response. Otherwise the failure
    // passes to the next interceptor.
    std::optional<HttpResponse> resolveWith;
    bool throwOnRequest = false;

    QCoro::Task<HttpRequestOptions> onRequest(HttpRequestOptions options) override {
        _trace.push_back(_name + QStringLiteral(" request"));
        if (throwOnRequest) {
            throw std::logic_error("broken precondition");
        }
        // Each interceptor appends its name to X-Chain, separated by a space, so the header
        // records the order in which requests passed through.
        const QByteArray chain = options.headers.value("X-Chain").value_or(QByteArray());
        options.headers.set("X-Chain", chain + (chain.isEmpty() ? "" : " ") + _name.toUtf8());
        co_return options;
    }
    QCoro::Task<ErrorStep> onError(HttpFailure failure) override {
        _trace.push_back(_name + QStringLiteral(" error"));
        if (resolveWith) {
            co_return ErrorStep::resolve(*resolveWith);
        }
        co_return ErrorStep::next(std::move(failure));
    }

private:
    QString _name;
    std::vector<QString>& _trace;
};

TEST_F(HttpClientTest, InterceptorsRunInOrderAndAResolvedFailureEndsTheChain) {
    _backend.route("/fails", {ScriptedReply::json(Json::object(), 500)});
    std::vector<QString> trace;
    HttpClient client(settings());
    auto first = std::make_unique<RecordingInterceptor>(QStringLiteral("first"), trace);
    auto second = std::make_unique<RecordingInterceptor>(QStringLiteral("second"), trace);
    auto third = std::make_unique<RecordingInterceptor>(QStringLiteral("third"), trace);
    // Only the second interceptor resolves, turning the 500 into a 299 response.
    second->resolveWith = HttpResponse{.status = 299, .headers = {}, .body = "stand-in"};
    client.addInterceptor(std::move(first));
    client.addInterceptor(std::move(second));
    client.addInterceptor(std::move(third));

    const HttpResponse response =
        test::runTask(client.fetch(HttpRequestOptions::get(QStringLiteral("/fails"))));
    EXPECT_EQ(response.status, 299);
    // onRequest runs in the order the interceptors were added, and onError runs from the first as
    // well. The second's resolve ends the chain, so the third never sees the failure.
    EXPECT_EQ(trace, (std::vector<QString>{
                         QStringLiteral("first request"), QStringLiteral("second request"),
                         QStringLiteral("third request"), QStringLiteral("first error"),
                         QStringLiteral("second error")}));
    EXPECT_EQ(_backend.requestsTo("/fails").value(0).header("x-chain"), "first second third");
}

TEST_F(HttpClientTest, AnInterceptorThatThrowsFailsTheRequestAsAProgrammingError) {
    std::vector<QString> trace;
    HttpClient client(settings());
    auto broken = std::make_unique<RecordingInterceptor>(QStringLiteral("broken"), trace);
    // A throw from onRequest must fail the request as unknown with cause programmingError.
    broken->throwOnRequest = true;
    client.addInterceptor(std::move(broken));
    const auto failure =
        test::failureOf(client.fetch(HttpRequestOptions::get(QStringLiteral("/x"))));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), HttpFailureKind::unknown);
    EXPECT_EQ(failure->cause(), HttpFailureCause::programmingError);
    // The same interceptor's onError still sees the failure, and no request reaches the server.
    EXPECT_EQ(trace, (std::vector<QString>{QStringLiteral("broken request"),
                                           QStringLiteral("broken error")}));
    EXPECT_TRUE(_backend.requests().isEmpty());
}

}  // namespace
}  // namespace tolvex
