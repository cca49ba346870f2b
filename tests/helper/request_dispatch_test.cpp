/*
 * Feeds single request lines to dispatch_request with a CoreRunner whose settings lie in a fresh
 * temporary folder holding no core library, and checks the reply line it builds. The table fixes
 * each reply byte for byte, parse errors included with their line and column. The ping replies
 * carry a changing timestamp, so those tests parse the reply instead and check its key order, the
 * echoed id and that the time falls between two clock readings taken around the call.
 */
#include "request_dispatch.h"

#include <chrono>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "helper_test_support.h"

namespace tolvex::helper {
namespace {

using test::nested_arrays;
using test::temp_settings;
using test::TempDir;

// One table row: name is the test's name, line is fed to dispatch_request as given, and reply is
// the whole expected text with its trailing newline.
struct LineCase {
    const char* name;
    std::string line;  // trimmed, as the server hands it on
    std::string reply;
};

// gtest prints a failing parameter with this, so a case shows as its name instead of its long
// strings.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

// The error reply for a line that does not parse: id null, ok false, and the parser's description
// after "invalid json: ". The description is pasted in unchanged, so any quote or backslash in it
// must already be escaped, as the table's entries do.
std::string invalid(const std::string& description) {
    return R"({"id":null,"ok":false,"error":"invalid json: )" + description + "\"}\n";
}

// A daemon with a fresh core state and no core library to load.
class RequestDispatchTest : public ::testing::TestWithParam<LineCase> {
protected:
    // Each test gets its own folder, so no case sees another's state; runner is declared after dir
    // because members are built in declaration order and it needs dir.
    TempDir dir;
    CoreRunner runner{temp_settings(dir)};
};

// "{library}" in a reply stands for where the library was looked for.
TEST_P(RequestDispatchTest, AnswersWithTheExactReplyLine) {
    std::string reply = GetParam().reply;
    const std::string mark = "{library}";
    // The library's path depends on the temporary folder and is only known at run time, so the
    // first "{library}" is replaced by core_lib_dir / "libclash_ffi.dylib".
    if (const std::size_t at = reply.find(mark); at != std::string::npos) {
        reply.replace(at, mark.size(),
                      (temp_settings(dir).core_lib_dir / "libclash_ffi.dylib").string());
    }
    EXPECT_EQ(dispatch_request(GetParam().line, runner).to_line(), reply);
}

// Rows cover the object form and the three-element array form, whose first two elements are the id
// and the action, and how each wrong type, count or syntax is reported. The enclosing object adds
// one level: 126 nested arrays make 127 levels and pass, 127 make 128 and are refused.
const LineCase line_cases[] = {
    // The three replies the protocol fixes byte for byte.
    {"EmptyLine", "", invalid("EOF while parsing a value at line 1 column 0")},
    {"FreshStatus", R"({"id":"7","action":"status"})",
     "{\"id\":\"7\",\"ok\":true,\"data\":{\"error\":null,\"running\":false,\"status\":\"stopped\"}}"
     "\n"},
    {"StartWithoutConfig", R"({"action":"start"})",
     "{\"id\":null,\"ok\":false,\"error\":\"missing config\"}\n"},

    {"StopWhileStopped", R"({"action":"stop","id":"s"})", "{\"id\":\"s\",\"ok\":true}\n"},
    {"ArrayForm", R"(["x","status",null])",
     "{\"id\":\"x\",\"ok\":true,\"data\":{\"error\":null,\"running\":false,\"status\":\"stopped\"}}"
     "\n"},
    {"ArrayFormTooShort", R"(["x","ping"])",
     invalid(
         "invalid length 2, expected struct HelperRequest with 3 elements at line 1 column 12")},
    {"ArrayFormTooLong", R"(["x","ping",null,1])",
     invalid("trailing characters at line 1 column 18")},
    {"ActionIsCaseSensitive", R"({"id":"p","action":"PING"})",
     "{\"id\":\"p\",\"ok\":false,\"error\":\"unknown action\"}\n"},
    {"NumericId", R"({"id":5,"action":"ping"})",
     invalid("invalid type: integer `5`, expected a string at line 1 column 7")},
    {"NullAction", R"({"action":null})",
     invalid("invalid type: null, expected a string at line 1 column 14")},
    {"BooleanAction", R"({"action":true})",
     invalid("invalid type: boolean `true`, expected a string at line 1 column 14")},
    {"RealConfig", R"({"config":1.5,"action":"start"})",
     invalid("invalid type: floating point `1.5`, expected a string at line 1 column 13")},
    {"HugeId", R"({"id":1e999,"action":"ping"})",
     invalid("number out of range at line 1 column 11")},
    {"LongIntegerId", R"({"id":-18446744073709551616,"action":"ping"})",
     invalid("invalid type: floating point `-18446744073709551616.0`, expected a string at line 1 "
             "column 27")},
    {"ObjectId", R"({"id":{"a":1},"action":"ping"})",
     invalid("invalid type: map, expected a string at line 1 column 6")},
    {"MissingAction", R"({"id":"a"})", invalid("missing field `action` at line 1 column 10")},
    {"DuplicateKey", R"({"id":"a","id":"b","action":"ping"})",
     invalid("duplicate field `id` at line 1 column 14")},
    {"NeitherObjectNorArray", R"("ping")",
     invalid(
         "invalid type: string \\\"ping\\\", expected struct HelperRequest at line 1 column 6")},
    {"TrailingText", R"({"action":"stop"} x)", invalid("trailing characters at line 1 column 19")},
    {"TrailingComma", R"({"action":"stop",})", invalid("trailing comma at line 1 column 18")},
    {"MissingComma", R"({"action":"stop" "id":"x"})",
     invalid("expected `,` or `}` at line 1 column 18")},
    {"Unterminated", R"({"action":"stop")",
     invalid("EOF while parsing an object at line 1 column 16")},
    // Extra keys are skipped whatever they hold, but they must still be JSON.
    {"ExtraKeysSkipped",
     R"({"work_dir":{"a":[1,-2.5e3,true,null]},"action":"stop","id":"e","core_path":"/x"})",
     "{\"id\":\"e\",\"ok\":true}\n"},
    {"ExtraKeyNotJson", R"({"x":tru,"action":"stop"})",
     invalid("expected ident at line 1 column 9")},
    {"DuplicateExtraKeysSkipped", R"({"x":1,"x":2,"action":"stop"})",
     "{\"id\":null,\"ok\":true}\n"},
    {"EscapedKeyMatches", R"({"act\u0069on":"stop"})", "{\"id\":null,\"ok\":true}\n"},
    {"DepthLimitHolds", R"({"action":"stop","x":)" + nested_arrays(126) + "}",
     "{\"id\":null,\"ok\":true}\n"},
    {"DepthLimitExceeded", R"({"action":"stop","x":)" + nested_arrays(127) + "}",
     invalid("recursion limit exceeded at line 1 column 148")},
    // The reply escapes only what JSON must and keeps other text as UTF-8.
    {"IdEscapes", R"({"id":"q\"b\\n\n\u0001\/é\ud83d\ude00","action":"nope"})",
     "{\"id\":\"q\\\"b\\\\n\\n\\u0001/é\xF0\x9F\x98\x80\",\"ok\":false,\"error\":\"unknown "
     "action\"}\n"},
    {"LoneSurrogate", R"({"id":"\udc00","action":"ping"})",
     invalid("lone leading surrogate in hex escape at line 1 column 13")},
    {"ControlCharacterInString", "{\"id\":\"a\x01\",\"action\":\"ping\"}",
     invalid("control character (\\\\u0000-\\\\u001F) found while parsing a string at line 1 "
             "column 9")},
    // The start checks come before anything else; none finds a library here.
    {"StartEmptyConfig", R"({"action":"start","config":" \n "})",
     "{\"id\":null,\"ok\":false,\"error\":\"empty config\"}\n"},
    {"StartBadConfig", R"({"action":"start","config":"{"})",
     "{\"id\":null,\"ok\":false,\"error\":\"config is not valid JSON\"}\n"},
    {"StartNoLibrary", R"({"id":"1","action":"start","config":"{}"})",
     "{\"id\":\"1\",\"ok\":false,\"error\":\"load core library: core library not found: "
     "{library}\"}\n"},
};

// Each row's name becomes its test name, so the names must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, RequestDispatchTest, ::testing::ValuesIn(line_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each parameter pairs a request line with the id its reply must echo; a null json stands for a
// request without an id.
class PingTest : public ::testing::TestWithParam<std::pair<std::string, nlohmann::json>> {};

TEST_P(PingTest, GivesTheTimeInMillisecondsAndEchoesTheId) {
    TempDir dir;
    CoreRunner runner(temp_settings(dir));
    // Milliseconds since the epoch by the system clock, the scale the reply's ts must share for
    // the bounds below to mean anything.
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const auto before = now();
    const std::string line = dispatch_request(GetParam().first, runner).to_line();
    const auto after = now();

    ASSERT_EQ(line.back(), '\n');
    // ordered_json keeps the keys in the order written, so begin() is the first key of the reply
    // and id must come first.
    const auto reply = nlohmann::ordered_json::parse(line);
    ASSERT_EQ(reply.size(), 3u) << line;
    EXPECT_EQ(reply.begin().key(), "id");
    EXPECT_EQ(reply["id"], GetParam().second);
    EXPECT_EQ(reply["ok"], true);
    ASSERT_EQ(reply["data"].size(), 1u);
    ASSERT_TRUE(reply["data"]["ts"].is_number_integer()) << line;
    EXPECT_GE(reply["data"]["ts"].get<long long>(), before);
    EXPECT_LE(reply["data"]["ts"].get<long long>(), after);
}

// The second request carries an extra key that must be ignored, and the third uses the array form.
INSTANTIATE_TEST_SUITE_P(
    Requests, PingTest,
    ::testing::Values(std::pair{std::string(R"({"action":"ping"})"), nlohmann::json()},
                      std::pair{std::string(R"({"id":"abc","action":"ping","work_dir":"/x"})"),
                                nlohmann::json("abc")},
                      std::pair{std::string(R"(["x","ping",null])"), nlohmann::json("x")}));

}  // namespace
}  // namespace tolvex::helper
