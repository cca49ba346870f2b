/*
 * Checks the shared JSON field helpers. wholeNumberOf must convert JSON numbers to qint64 or throw
 * JsonTypeError. Errors from nested readers, reached here through VpnNodeList, must carry a full
 * path and message. The writers and textOf must keep reals real, keep empty values null, and carry
 * non-ASCII text unchanged.
 */
#include "model/json_fields.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "model/vpn_node_list.h"

namespace tolvex {
namespace {

TEST(JsonFieldsTest, WholeNumbersCutTowardZeroAndRefuseWhatDoesNotFit) {
    struct Case {
        const char* json;
        std::optional<qint64> expected;  // nullopt: a type error
    };
    // Reals are cut toward zero: 12.9 gives 12, -1.5 gives -1 and -0.5 gives 0. Values at either
    // end of qint64 are accepted, including -2^63 written as a real. Anything beyond the range is
    // refused, for example 2^63 as an integer or as a real, or 1e30. Strings and booleans are
    // refused even when they hold digits.
    const Case cases[] = {
        {"12", 12},
        {"12.9", 12},
        {"-1.5", -1},
        {"-0.5", 0},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"-9223372036854775808.0", std::numeric_limits<qint64>::min()},
        {"9223372036854775808.0", std::nullopt},
        {"1e30", std::nullopt},
        {"-1e30", std::nullopt},
        {"\"12\"", std::nullopt},
        {"true", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Json value = Json::parse(c.json);
        if (c.expected) {
            EXPECT_EQ(json::wholeNumberOf(value), *c.expected);
        } else {
            EXPECT_THROW(json::wholeNumberOf(value), JsonTypeError);
        }
    }
    // Parsing never yields these, but a record built in code can carry them.
    EXPECT_THROW(json::wholeNumberOf(Json(std::nan(""))), JsonTypeError);
    EXPECT_THROW(json::wholeNumberOf(Json(std::numeric_limits<double>::infinity())), JsonTypeError);
}

TEST(JsonFieldsTest, ErrorsNameWhereTheValueStoodFromTheOutermostRecord) {
    // The path is built from the outermost record down: the list key, then the index, then the
    // field. what() joins the path with the expected and found types.
    const Json reply = Json::parse(R"({"list":[{"id":1},{"id":2,"connPort":"443"}]})");
    try {
        VpnNodeList::fromJson(reply);
        FAIL() << "a text port must fail the list";
    } catch (const JsonTypeError& e) {
        EXPECT_EQ(e.path(), "list[1].connPort");
        EXPECT_EQ(e.expected(), "a number");
        EXPECT_EQ(e.found(), "a string");
        EXPECT_STREQ(e.what(),
                     "wrong JSON type at \"list[1].connPort\": expected a number, found a string");
    }

    struct Case {
        const char* json;
        const char* path;
    };
    // A top-level array fails with an empty path, meaning the root itself. The other cases fail at
    // the list, at a non-object element, and at an id too large for qint64.
    const Case cases[] = {
        {R"([])", ""},
        {R"({"list":{}})", "list"},
        {R"({"list":[{}, 3]})", "list[1]"},
        {R"({"list":[{"id":1e40}]})", "list[0].id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            VpnNodeList::fromJson(Json::parse(c.json));
            ADD_FAILURE() << "expected a type error";
        } catch (const JsonTypeError& e) {
            EXPECT_EQ(e.path(), c.path);
        }
    }
}

TEST(JsonFieldsTest, WritersKeepRealsRealAndEmptyValuesNull) {
    // Doubles are written with ".0" so they read back as reals. An empty optional is written as
    // null, but an optional holding an empty QString is written as "". Non-ASCII text is written
    // unescaped; only the quote and the backslash are escaped. textOf must return the text intact,
    // including a character outside the Basic Multilingual Plane.
    EXPECT_EQ(json::value(0.0).dump(), "0.0");
    EXPECT_EQ(json::value(std::optional<double>(2.0)).dump(), "2.0");
    EXPECT_EQ(json::value(qint64{0}).dump(), "0");
    EXPECT_EQ(json::value(std::optional<qint64>()).dump(), "null");
    EXPECT_EQ(json::value(std::optional<QString>()).dump(), "null");
    EXPECT_EQ(json::value(std::optional<QString>(QString())).dump(), "\"\"");
    EXPECT_EQ(json::value(QStringLiteral("Grüße \"日本\"\\")).dump(), "\"Grüße \\\"日本\\\"\\\\\"");
    EXPECT_EQ(json::textOf(Json::parse(R"("Grüße 日本 😀")")), QStringLiteral("Grüße 日本 😀"));
}

}  // namespace
}  // namespace tolvex
