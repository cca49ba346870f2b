/*
 * Tests how HelperRpcResponse::fromJsonLine turns one reply line from the helper into id, ok,
 * error and data, and how buildHelperRequestEnvelope lays out a request. The response tests run on
 * LoggedTest so they can read what was logged: object replies must log nothing, and only text that
 * is not JSON at all logs a parse error. The envelope test reads the clock just before and just
 * after the call, which pins the id to the current time in microseconds.
 */
#include "channel/helper_rpc_response.h"

#include <chrono>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include "channel/helper_rpc_client.h"
#include "support/logged_test.h"

namespace tolvex {
namespace {

using OptionalText = std::optional<QString>;

class HelperRpcResponseTest : public test::LoggedTest {};

TEST_F(HelperRpcResponseTest, ReadsObjectReplies) {
    struct Case {
        const char* line;
        OptionalText id;
        bool ok;
        OptionalText error;
        std::optional<Json> data;
    };
    // The table shows the reading rules. A numeric id becomes its decimal text, ok counts only
    // when it is the boolean true, and an error that is not a string is kept as its compact JSON
    // text. A null id or null data reads as absent, and an empty object gives every field empty
    // with ok false.
    const Case cases[] = {
        {R"({"id":"7","ok":true,"data":{"ts":12}})",
         QStringLiteral("7"),
         true,
         {},
         Json{{"ts", 12}}},
        {R"({"id":5,"ok":true})", QStringLiteral("5"), true, {}, {}},
        {R"({"ok":1})", {}, false, {}, {}},
        {R"({"ok":"true"})", {}, false, {}, {}},
        {R"({"id":null,"ok":false,"error":"core stop timeout"})",
         {},
         false,
         QStringLiteral("core stop timeout"),
         {}},
        {R"({"ok":false,"error":{"code":3},"data":null})",
         {},
         false,
         QStringLiteral(R"({"code":3})"),
         {}},
        {R"({"ok":true,"data":[1,"a",false]})", {}, true, {}, Json::array({1, "a", false})},
        {R"({"ok":true,"data":0.0})", {}, true, {}, Json(0.0)},
        {"{}", {}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const HelperRpcResponse response =
            HelperRpcResponse::fromJsonLine(QString::fromUtf8(c.line));
        EXPECT_EQ(response.id, c.id);
        EXPECT_EQ(response.ok, c.ok);
        EXPECT_EQ(response.error, c.error);
        EXPECT_EQ(response.data, c.data);
        // A Json comparison of numbers does not tell 0.0 from 0, so a float in the expected data
        // must also be checked to stay a float in the result.
        if (c.data && c.data->is_number_float()) {
            EXPECT_TRUE(response.data->is_number_float());
        }
    }
    EXPECT_FALSE(logText().contains(QStringLiteral("Failed to parse")));
}

TEST_F(HelperRpcResponseTest, AnythingButAnObjectIsAnInvalidResponseAndOnlyNonJsonIsLogged) {
    struct Case {
        const char* line;
        bool logged;
    };
    const Case cases[] = {
        {"[1,2]", false},
        {"\"ok\"", false},
        {"true", false},
        {"null", false},
        {"not json", true},
        {"", true},
        {R"({"ok":true} x)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QString before = logText();
        const HelperRpcResponse response =
            HelperRpcResponse::fromJsonLine(QString::fromUtf8(c.line));
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.error, QStringLiteral("invalid helper response"));
        EXPECT_EQ(response.id, std::nullopt);
        EXPECT_EQ(response.data, std::nullopt);
        // Only the log written during this case is checked, so an earlier case's error line cannot
        // satisfy or spoil it.
        const QString logged = logText().mid(before.size());
        if (c.logged) {
            EXPECT_TRUE(logged.contains(
                QStringLiteral("ERROR [CORE] Failed to parse helper response: not valid JSON at byte")))
                << logged.toStdString();
        } else {
            EXPECT_TRUE(logged.isEmpty()) << logged.toStdString();
        }
    }
}

TEST(HelperRequestEnvelopeTest, PutsIdAndActionBeforeTheParametersInTheirOrder) {
    using namespace std::chrono;
    // The envelope's id must fall between this microsecond reading and the one taken right after
    // the envelope is built.
    const auto before = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const Json envelope = buildHelperRequestEnvelope(
        QStringLiteral("start"), Json{{"config", "{}"}, {"work_dir", "/w"}, {"core_path", ""}});
    const auto after = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();

    std::vector<std::string> keys;
    for (const auto& [key, value] : envelope.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "action", "config", "work_dir", "core_path"}));
    EXPECT_EQ(envelope["action"], "start");
    EXPECT_EQ(envelope["work_dir"], "/w");

    const std::string id = envelope["id"].get<std::string>();
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+$"))
                    .match(QString::fromStdString(id))
                    .hasMatch());
    EXPECT_GE(std::stoll(id), before);
    EXPECT_LE(std::stoll(id), after);

    // With empty parameters the envelope holds only id and action.
    EXPECT_EQ(buildHelperRequestEnvelope(QStringLiteral("ping"), Json::object()).size(), 2u);
}

}  // namespace
}  // namespace tolvex
