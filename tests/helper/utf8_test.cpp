#include "utf8.h"

#include <gtest/gtest.h>

namespace tolvex::helper {
namespace {

constexpr const char* fffd = "\xEF\xBF\xBD";

struct LossyCase {
    std::string in;
    std::string out;
};

void PrintTo(const LossyCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.in);
}

class Utf8LossyTest : public ::testing::TestWithParam<LossyCase> {};

TEST_P(Utf8LossyTest, ReplacesEachMaximalInvalidSequenceOnce) {
    EXPECT_EQ(utf8_lossy(GetParam().in), GetParam().out);
    EXPECT_EQ(is_valid_utf8(GetParam().in), GetParam().in == GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8LossyTest,
    ::testing::Values(LossyCase{"plain é \xF0\x9F\x98\x80", "plain é \xF0\x9F\x98\x80"},
                      LossyCase{"a\xFFz", std::string("a") + fffd + "z"},
                      // A cut sequence is one replacement, the byte after it is kept.
                      LossyCase{"\xE2\x82z", std::string(fffd) + "z"},
                      LossyCase{"\xF0\x9F\x98", fffd},
                      // Overlong forms and surrogates are invalid from their first byte on.
                      LossyCase{"\xC0\xAF", std::string(fffd) + fffd},
                      LossyCase{"\xED\xA0\x80", std::string(fffd) + fffd + fffd},
                      LossyCase{"\xF4\x90\x80\x80", std::string(fffd) + fffd + fffd + fffd}));

TEST(TrimUnicodeWhitespaceTest, RemovesEveryUnicodeBlankAtBothEndsOnly) {
    EXPECT_EQ(trim_unicode_whitespace("\r\n \t{\"a\" : 1}\u3000\u2029\n"), "{\"a\" : 1}");
    EXPECT_EQ(trim_unicode_whitespace("\u0085\u00a0"), "");
    EXPECT_EQ(trim_unicode_whitespace("a \u200b"), "a \u200b");  // a zero-width space is no blank
}

}  // namespace
}  // namespace tolvex::helper
