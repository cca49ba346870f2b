// Every place where JSON from outside enters the app, fed text that must not harm it: nesting
// far beyond what the reader takes, and a reply cut off inside a session token.

#include <functional>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "bean/traffic.h"
#include "channel/core_controller_settings.h"
#include "channel/helper_rpc_response.h"
#include "common/global_data.h"
#include "common/preferences_store.h"
#include "http/app_api.h"
#include "services/api_endpoint_resolver.h"
#include "services/config_transformer_service.h"
#include "services/node_auth_credential.h"
#include "services/traffic_monitor_service.h"
#include "support/free_port.h"
#include "support/single_backend_test_base.h"
#include "utils/ip_util/ip_utils.h"

namespace tolvex {
namespace {

using test::runTask;
using test::ScriptedReply;

// An envelope whose data nests 30,000 levels deep: far too deep, and still short enough for the
// length bound of a record, the smallest of any answer.
const QByteArray kNested = QByteArrayLiteral(R"({"code":0,"msg":"","data":)") +
                           QByteArray(30'000, '[') + QByteArray(30'000, ']') + '}';
// Must equal the text after "token":" in kCutOffSignIn, because the second test searches the
// failure text and the log for it.
constexpr const char* kToken = "tok-4f1e9c2a7b6d";
const QByteArray kCutOffSignIn =
    QByteArrayLiteral(R"({"code":0,"msg":"","data":{"token":"tok-4f1e9c2a7b6d)");

// Declared ahead because EntryPoint's feed names the fixture before its definition, and the
// fixture in turn takes EntryPoint as its parameter.
class JsonEntryPointsTest;

struct EntryPoint {
    // Also the suffix of each test's name through INSTANTIATE_TEST_SUITE_P below, so it holds
    // letters only.
    const char* name;
    // Hands `text` to the entry point and gives back what its caller is told: the failure
    // text, or the log line where the caller hears nothing but the failure itself. None where
    // the caller learns only that it failed.
    std::function<std::optional<QString>(JsonEntryPointsTest&, const QByteArray& text)> feed;
};

// googletest finds this overload by argument-dependent lookup and prints the name wherever it
// shows the parameter.
void PrintTo(const EntryPoint& entryPoint, std::ostream* out) {
    *out << entryPoint.name;
}

// Each TEST_P below runs once for every element of kEntryPoints, with the scripted backend and the
// captured log that SingleBackendTestBase provides.
class JsonEntryPointsTest : public test::SingleBackendTestBase,
                            public ::testing::WithParamInterface<EntryPoint> {
public:
    // The first log line that holds `marker`, without its time stamp; empty when none does.
    QString logged(const QString& marker) const { return logLines(marker).value(0); }

    template <typename T>
    static std::optional<QString> apiFailure(QCoro::Task<T> call) {
        try {
            runTask(std::move(call));
        } catch (const ApiError& e) {
            return e.message();
        }
        ADD_FAILURE() << "the call succeeded";
        return std::nullopt;
    }

    // Marks the body as JSON so the HTTP client parses it before the caller sees it. The status
    // defaults to 200 and can be raised to reach the error path.
    static ScriptedReply jsonText(const QByteArray& text, int status = 200) {
        return ScriptedReply::text(text, status, "application/json");
    }

    // The lambdas in kEntryPoints are not members, so they script replies through this.
    test::StandInBackend& backend() { return _backend; }
};

// Each feed scripts a reply or stores the text, drives one entry point with it, and returns what
// that entry point's caller is told.
const EntryPoint kEntryPoints[] = {
    {"BackendAnswer",
     [](JsonEntryPointsTest& t, const QByteArray& text) {
         t.backend().route("/v1/user/login", {JsonEntryPointsTest::jsonText(text)});
         return JsonEntryPointsTest::apiFailure(AppApi::login(Json::object()));
     }},
    {"BackendErrorStatus",
     [](JsonEntryPointsTest& t, const QByteArray& text) {
         // A 500 status whose body is the text, so the failure must come from reading the error
         // body.
         t.backend().route("/v1/user", {JsonEntryPointsTest::jsonText(text, 500)});
         return JsonEntryPointsTest::apiFailure(AppApi::getUserInfo());
     }},
    {"NodeConfiguration",
     [](JsonEntryPointsTest& t, const QByteArray& text) {
         t.backend().route("/vpn/node/config/v5", {JsonEntryPointsTest::jsonText(text)});
         return JsonEntryPointsTest::apiFailure(AppApi::getNodeConfig(Json::object()));
     }},
    {"EndpointProbe",
     [](JsonEntryPointsTest& t, const QByteArray& text) -> std::optional<QString> {
         // As text, so that the probe reads it itself rather than the HTTP client.
         t.backend().route("/v1/geoIp", {ScriptedReply::text(text)});
         // An unreadable reply leaves the probe with no endpoint. Its caller learns only that, so
         // nothing is returned.
         EXPECT_EQ(runTask(ApiEndpointResolver::race()), std::nullopt);
         return std::nullopt;
     }},
    {"PublicIpService",
     [](JsonEntryPointsTest& t, const QByteArray& text) -> std::optional<QString> {
         t.backend().route("/json/", {JsonEntryPointsTest::jsonText(text)});
         // Only the first of the three service slots answers, because the other two point at
         // origins that refuse connections. The first one's failure is logged under ipify.
         IpUtils::setServiceUrlsForTesting({QUrl(t.backend().origin()), QUrl(test::refusedOrigin()),
                                            QUrl(test::refusedOrigin())});
         IpUtils::setTimeoutForTesting(std::chrono::seconds(30));
         // An empty IpModel is the result when no lookup succeeds.
         EXPECT_EQ(runTask(IpUtils::instance().getIpInfo()), IpModel());
         return t.logged(QStringLiteral("ip lookup ipify failed"));
     }},
    {"BackendIpLookup",
     [](JsonEntryPointsTest& t, const QByteArray& text) -> std::optional<QString> {
         t.backend().route("/v1/geoIp", {JsonEntryPointsTest::jsonText(text)});
         // All three services refuse, so the lookup ends at the backend's /v1/geoIp route, and
         // that failure is logged under geoIp.
         IpUtils::setServiceUrlsForTesting({QUrl(test::refusedOrigin()),
                                            QUrl(test::refusedOrigin()),
                                            QUrl(test::refusedOrigin())});
         EXPECT_EQ(runTask(IpUtils::instance().getIpInfo()), IpModel());
         return t.logged(QStringLiteral("ip lookup geoIp failed"));
     }},
    {"CoreTotals",
     [](JsonEntryPointsTest& t, const QByteArray& text) -> std::optional<QString> {
         t.backend().route("/connections", {JsonEntryPointsTest::jsonText(text)});
         const QUrl origin(t.backend().origin());
         // The controller points at the backend, so polling for totals fetches the scripted
         // /connections reply.
         TrafficMonitorService monitor({.controller = [origin] {
             return CoreController{origin, {}};
         }});
         monitor.onInit();
         // Polling runs apart from this lambda, so the test waits for the failure line before
         // reading it.
         monitor.startTrafficReport();
         const QString marker = QStringLiteral("Failed to fetch traffic totals");
         EXPECT_TRUE(test::waitUntil([&] { return !t.logged(marker).isEmpty(); }));
         // Stopped before the monitor goes out of scope at the end of this lambda.
         monitor.onClose();
         // If the wait timed out, this is an empty string rather than nullopt, so the test's
         // contains check fails as well.
         return t.logged(marker);
     }},
    {"CoreLiveSpeed",
     [](JsonEntryPointsTest&, const QByteArray& text) -> std::optional<QString> {
         try {
             // The message is read straight from the text, and the std::invalid_argument message
             // is what the caller is told.
             Traffic::fromTrafficMessage(text.toStdString());
         } catch (const std::invalid_argument& e) {
             return QString::fromUtf8(e.what());
         }
         ADD_FAILURE() << "the message was read";
         return std::nullopt;
     }},
    {"HelperReplyLine",
     [](JsonEntryPointsTest& t, const QByteArray& text) -> std::optional<QString> {
         // fromJsonLine does not throw. The response carries only a generic error, and the
         // reader's reason reaches the log alone, so the log line is returned.
         const HelperRpcResponse response =
             HelperRpcResponse::fromJsonLine(QString::fromUtf8(text));
         EXPECT_FALSE(response.ok);
         EXPECT_EQ(response.error, QStringLiteral("invalid helper response"));
         return t.logged(QStringLiteral("Failed to parse helper response"));
     }},
    {"StoredAppState",
     [](JsonEntryPointsTest& t, const QByteArray& text) -> std::optional<QString> {
         // Stored under the app data key so that GlobalData::init reads it back as the saved
         // state.
         PreferencesStore::instance().setString(GlobalData::kAppDataKey, QString::fromUtf8(text));
         runTask(GlobalData::init());
         // The token inside the cut-off text must not be taken up as the stored session.
         EXPECT_FALSE(
             GlobalData::appData().token.value_or(QString()).contains(QString::fromLatin1(kToken)));
         return t.logged(QStringLiteral("the stored app state could not be read"));
     }},
    {"StoredUsageReports",
     [](JsonEntryPointsTest& t, const QByteArray& text) -> std::optional<QString> {
         // onInit loads the saved report queue from this key. Closing right after leaves only the
         // load's log line to return.
         PreferencesStore::instance().setString(TrafficMonitorService::kQueueKey,
                                                QString::fromUtf8(text));
         TrafficMonitorService monitor;
         monitor.onInit();
         monitor.onClose();
         return t.logged(QStringLiteral("Failed to load traffic report state"));
     }},
    {"TransformedConfiguration",
     [](JsonEntryPointsTest& t, const QByteArray& text) -> std::optional<QString> {
         // A configuration past the reader's bounds is refused; one merely broken goes out as
         // the server sent it.
         const QString config = QString::fromUtf8(text);
         // Either branch returns a log line, and that line must carry the reader's reason.
         try {
             EXPECT_EQ(ConfigTransformerService().transformConfig(config), config);
         } catch (const ConfigTooLargeError&) {
             return t.logged(QStringLiteral("Config is too large to patch, not started"));
         }
         return t.logged(QStringLiteral("Config is not JSON, skip patching"));
     }},
    {"CredentialInjection",
     [](JsonEntryPointsTest&, const QByteArray& text) -> std::optional<QString> {
         const QString config = QString::fromUtf8(text);
         // Both functions leave text they cannot read unchanged and report nothing, so there is
         // nothing to return.
         EXPECT_EQ(injectNodeAuthToken(config, {.nodeId = 1, .password = QStringLiteral("pw")}),
                   config);
         EXPECT_EQ(redactNodeAuthForDisk(config, QStringLiteral("pw")), config);
         return std::nullopt;
     }},
    {"ControllerSettings",
     [](JsonEntryPointsTest&, const QByteArray& text) -> std::optional<QString> {
         // The connect fails with this text, before anything is sent.
         try {
             // As with CoreLiveSpeed, the exception's message is what the caller sees.
             CoreControllerSettings::fromConfig(QString::fromUtf8(text));
         } catch (const std::invalid_argument& e) {
             return QString::fromUtf8(e.what());
         }
         ADD_FAILURE() << "read";
         return std::nullopt;
     }},
};

// Worked number for 538: the envelope's first 26 bytes end at "data":, and the envelope object is
// level 1. So the 512th '[' is level 513, at byte 26 + 512.
TEST_P(JsonEntryPointsTest, NestingFarTooDeepIsAClearFailure) {
    const std::optional<QString> told = GetParam().feed(*this, kNested);
    // Entry points that return nullopt are judged by the log check below alone.
    if (told) {
        EXPECT_TRUE(
            told->contains(QStringLiteral("not valid JSON at byte 538: nested deeper than "
                                          "512 levels")))
            << told->toStdString();
    }
    // No run of the brackets may reach the log, so no part of the text is quoted there.
    EXPECT_FALSE(logText().contains(QStringLiteral("[[[[")));
}

// Worked number for 53: the text is 52 bytes, namely 26 of envelope, 10 up to the token's opening
// quote and 16 of token. A read that runs out reports one byte past the last.
TEST_P(JsonEntryPointsTest, AReplyCutOffInsideATokenIsNeverQuoted) {
    const std::optional<QString> told = GetParam().feed(*this, kCutOffSignIn);
    if (told) {
        EXPECT_TRUE(
            told->contains(QStringLiteral("not valid JSON at byte 53: syntax error while "
                                          "parsing value - invalid string: missing "
                                          "closing quote")))
            << told->toStdString();
        EXPECT_FALSE(told->contains(QString::fromLatin1(kToken)));
    }
    // Streams the whole log on failure, to show where the token turned up.
    EXPECT_FALSE(logText().contains(QString::fromLatin1(kToken))) << logText().toStdString();
}

// Names each instance after its EntryPoint, as in
// EveryEntryPoint/JsonEntryPointsTest.NestingFarTooDeepIsAClearFailure/BackendAnswer.
INSTANTIATE_TEST_SUITE_P(EveryEntryPoint, JsonEntryPointsTest, ::testing::ValuesIn(kEntryPoints),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvex
