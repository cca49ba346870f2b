/*
 * Drives CoreRunner::start_core directly with configurations that each fail one check, or pass
 * them all. The settings' library folder is empty, so a configuration passing every check ends at
 * the library-not-found error, which the passes marker stands for. Each case also checks that the
 * state stays Stopped with no last error.
 */
#include <gtest/gtest.h>

#include "core_runner.h"
#include "helper_test_support.h"

namespace tolvex::helper {
namespace {

using test::nested_arrays;
using test::temp_settings;
using test::TempDir;

struct ConfigCase {
    const char* name;
    std::optional<std::string> config;
    std::string error;
};

void PrintTo(const ConfigCase& c, std::ostream* os) {
    *os << c.name;
}

// A JSON string of exactly `bytes` bytes counting its two quotes, so the size limit can be met to
// the byte; bytes must be at least 2.
std::string json_string_of_size(std::size_t bytes) {
    return "\"" + std::string(bytes - 2, 'a') + "\"";
}

// Every check of a start comes before the state or the library is touched. Here no library
// can be found, so a configuration that passes every check meets the missing library.
class StartChecksTest : public ::testing::TestWithParam<ConfigCase> {};

// A marker, not a message: rows holding it expect the missing-library error, built at run time
// from the folder's path.
const std::string passes = "<the library is missing>";

TEST_P(StartChecksTest, RefusesWithItsMessageAndLeavesTheStateAlone) {
    TempDir dir;
    const HelperSettings settings = temp_settings(dir);
    CoreRunner runner(settings);
    const Status status = runner.start_core(GetParam().config);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->message, GetParam().error == passes
                                   ? "load core library: core library not found: " +
                                         (settings.core_lib_dir / "libclash_ffi.dylib").string()
                                   : GetParam().error);
    EXPECT_EQ(runner.status().state, CoreState::Stopped);
    EXPECT_EQ(runner.status().last_error, std::nullopt);
}

// The rows show the order: blanks count as empty even past the size limit, so emptiness is judged
// first; the size error gives the byte count, 4194305 for one byte over a 4194304-byte limit; 127
// nested arrays pass and 128 do not.
const ConfigCase config_cases[] = {
    {"Absent", std::nullopt, "missing config"},
    {"Empty", "", "empty config"},
    {"JsonBlanks", " \t\r\n ", "empty config"},
    {"UnicodeBlanks", "\u3000\u00a0\u2028", "empty config"},
    {"BlanksBeyondTheSizeLimit", std::string(max_config_bytes + 10, ' '), "empty config"},
    {"AtTheSizeLimit", json_string_of_size(max_config_bytes), passes},
    {"OverTheSizeLimit", json_string_of_size(max_config_bytes + 1),
     "config too large (4194305 bytes)"},
    {"Number", "42", passes},
    {"EmptyArray", "[]", passes},
    {"BlanksAroundAnObject", " \n{\"mode\":\"rule\"}\t ", passes},
    {"Unclosed", "{", "config is not valid JSON"},
    {"Nested127", nested_arrays(127), passes},
    {"Nested128", nested_arrays(128), "config is not valid JSON"},
    {"NulInside", std::string("{\"a\":\"\0\"}", 9), "config is not valid JSON"},
    {"TwoDocuments", "{} {}", "config is not valid JSON"},
    {"SingleQuotes", "{'a':1}", "config is not valid JSON"},
    {"LeadingZero", "[01]", "config is not valid JSON"},
    {"NumberBeyondADouble", R"({"mixed-port":7890,"x":-1e400})", "config is not valid JSON"},
};

INSTANTIATE_TEST_SUITE_P(Configs, StartChecksTest, ::testing::ValuesIn(config_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StopCoreTest, StopWhileStoppedSucceedsWithoutTheLibrary) {
    TempDir dir;
    CoreRunner runner(temp_settings(dir));
    EXPECT_EQ(runner.stop_core(), std::nullopt);
    EXPECT_EQ(runner.status().state, CoreState::Stopped);
}

}  // namespace
}  // namespace tolvex::helper
