/*
 * Tests readJson and readJsonMembers against three bounds: nesting depth, the total count of
 * values, and the entries of one list. Each JsonReadError carries a reason and the byte where
 * reading stopped. expectBothReadsStopAt reads every text twice, once as UTF-8 bytes and once as a
 * UTF-16 QString, and both reads must give the same byte counted in UTF-8. Only a value or entry
 * bound marks an error as too large, with its own message prefix. The member tests check that a
 * bad member loses only itself, and the last test checks that no message quotes the input.
 */
#include "common/json_reader.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

// Builds `levels` nested containers around `inside`, alternating "[" and {"k": from the outside in
// and closing them in reverse. For 512 levels that is 256 pairs of 6 bytes, 1536 bytes before
// `inside`.
std::string nested(std::size_t levels, const std::string& inside = "0") {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) {
        text += i % 2 == 0 ? "[" : R"({"k":)";
    }
    text += inside;
    for (std::size_t i = levels; i > 0; --i) {
        text += (i - 1) % 2 == 0 ? "]" : "}";
    }
    return text;
}

// Reads the text from UTF-8 and from UTF-16 and checks that each stopped at `byte` for
// `reason`; byte 0: that each read it.
void expectBothReadsStopAt(const std::string& text, std::size_t maxValues, std::size_t byte,
                           const std::string& reason,
                           std::size_t maxEntries = kAnyNumberOfEntries) {
    // A read that returns fails the check unless byte is 0. A JsonReadError is matched on its
    // byte, reason, tooLarge flag and full message.
    const auto check = [&](const auto& read) {
        try {
            read();
            EXPECT_EQ(byte, 0U) << "the text was read";
        } catch (const JsonReadError& e) {
            EXPECT_EQ(e.byte(), byte);
            EXPECT_EQ(e.reason(), reason);
            // Only a text beyond the bound on values or entries may be JSON that is merely too
            // large, and its message does not call it otherwise.
            const bool tooLarge = reason.starts_with("more than ");
            EXPECT_EQ(e.tooLarge(), tooLarge);
            EXPECT_EQ(std::string(e.what()),
                      (tooLarge ? "more JSON than its reader takes at byte "
                                : "not valid JSON at byte ") +
                          std::to_string(byte) + ": " + reason);
        }
    };
    // The same text as UTF-8 bytes and as UTF-16, so a reader counting UTF-16 units would give a
    // different byte after any non-ASCII character.
    check([&] { return readJson(std::string_view(text), maxValues, maxEntries); });
    check([&] { return readJson(QString::fromStdString(text), maxValues, maxEntries); });
}

TEST(JsonReaderTest, ReadsUpToTheDepthBoundAndSaysWhereAndWhyItStopped) {
    struct Case {
        const char* name;
        std::string text;
        // 0: the text reads.
        std::size_t byte = 0;
        std::string reason = {};
    };
    // Bytes count from 1, and a text that ends early stops one past its last byte, so the empty
    // text stops at byte 1. In ["é😀", nope], é takes 2 bytes and 😀 takes 4, so the 'o' that breaks
    // the literal is byte 13, though it is the eleventh UTF-16 unit.
    const Case cases[] = {
        {"512 levels", nested(512)},
        // The 513th opening bracket is the 6 * 256 + 1st byte.
        {"513 levels", nested(513), 1537, "nested deeper than 512 levels"},
        {"brackets in strings do not count",
         "[" + std::string(R"("[[\"[[{\\")") + "," + nested(511) + "]"},
        // In UTF-8, "é" takes two bytes and "😀" four, which UTF-16 holds in two units each.
        {"a fault after other scripts", R"(["é😀", nope])", 13,
         "syntax error while parsing value - invalid literal"},
        {"a number out of range", "[1e400]", 6, "a number beyond the range of a double"},
        {"nothing", "", 1,
         "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
         "literal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectBothReadsStopAt(c.text, kMaxJsonValues, c.byte, c.reason);
    }
}

TEST(JsonReaderTest, ReadsUpToTheValueBoundCountingKeysAndScalarsToo) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t maxValues;
        // 0: the text reads.
        std::size_t byte = 0;
    };
    // The bound counts every container, key and scalar, and a read over it stops at the first byte
    // of the value past the bound. For " [ -1.5e3 , null ] " with 2, the list and -1.5e3 fit, and
    // null, the third value, starts at byte 13.
    const Case cases[] = {
        {"a list and its items", "[1,2,3]", 4},
        {"one item more", "[1,2,3]", 3, 6},
        {"a key is a value", R"({"a":true})", 3},
        {"so its value is one more", R"({"a":true})", 2, 6},
        {"brackets and commas in a string", R"("x,[1]:{")", 1},
        {"white space around numbers and literals", " [ -1.5e3 , null ] ", 2, 13},
        // "é" takes two bytes in UTF-8.
        {"bytes after other scripts", R"(["é",[]])", 2, 7},
        {"empty containers", "[[],{},[]]", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every stop here gives the value-bound reason, so tooLarge must be set.
        expectBothReadsStopAt(c.text, c.maxValues, c.byte,
                              "more than " + std::to_string(c.maxValues) + " values");
    }
}

TEST(JsonReaderTest, ReadsUpToTheEntryBoundOfEachList) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t maxEntries;
        // 0: the text reads.
        std::size_t byte = 0;
    };
    // Only one list's own entries count, and each list is counted separately. In "[{},{},{}]" with
    // 2, the third {} opens at byte 8.
    const Case cases[] = {
        {"a list of as many as it takes", "[{},{},{}]", 3},
        {"one entry more", "[{},{},{}]", 2, 8},
        {"an empty list", "[]", 0},
        {"each list on its own", R"({"a":[1,2],"b":[3,4]})", 2},
        {"members of an object are no entries", R"({"a":1,"b":2,"c":3})", 1},
        {"a list inside a list", "[[1,2,3]]", 2, 7},
        {"commas in strings do not count", R"(["a,b,c"])", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value bound stays at kMaxJsonValues, so only the entry bound can stop these reads.
        expectBothReadsStopAt(c.text, kMaxJsonValues, c.byte,
                              "more than " + std::to_string(c.maxEntries) + " entries in one list",
                              c.maxEntries);
    }
}

// A member that cannot be read loses that member alone.
TEST(JsonReaderTest, MembersAreReadEachOnItsOwn) {
    // Renders each member as key=value, or as key=! followed by its reason. A text that is not an
    // object gives the same empty list as "{}", which is why the last two checks call
    // readJsonMembers directly.
    const auto read = [](const std::string& text, std::size_t maxValuesEach = kMaxJsonValues) {
        const auto members = readJsonMembers(QString::fromStdString(text), maxValuesEach);
        std::vector<std::string> seen;
        for (const JsonMember& member : members.value_or(std::vector<JsonMember>())) {
            seen.push_back(member.key + "=" +
                           (member.value ? member.value->dump() : "!" + member.error->reason()));
        }
        return seen;
    };
    using Seen = std::vector<std::string>;
    // A string holding }, a quote and a comma does not end its member.
    EXPECT_EQ(read(R"( {"a" : 1, "b":[1,{"c":"},"}], "d":null} )"),
              (Seen{"a=1", R"(b=[1,{"c":"},"}])", "d=null"}));
    // Each member's value is counted on its own. a's list and its three numbers make four values,
    // more than 3, while b still reads.
    EXPECT_EQ(read(R"({"a":[1,2,3],"b":"x"})", 3),
              (Seen{"a=!more than 3 values", R"(b="x")"}));
    EXPECT_EQ(read(R"({"a":tru,"b":2})"),
              (Seen{"a=!syntax error while parsing value - invalid literal", "b=2"}));
    // A text cut off inside its last member keeps the members before it.
    EXPECT_EQ(read(R"({"a":1,"b":[1,2)"), (Seen{"a=1", "b=!syntax error while parsing array - "
                                                     "unexpected end of input; expected ']'"}));
    // After the last comma no name begins, so the failed member has an empty key.
    EXPECT_EQ(read(R"({"a":1, oops)"), (Seen{"a=1", "=!no member's name where one begins"}));
    EXPECT_EQ(read("{}"), Seen{});
    EXPECT_FALSE(readJsonMembers(QStringLiteral(R"(["a"])")).has_value());
    EXPECT_FALSE(readJsonMembers(QStringLiteral("null")).has_value());

    // The byte is where in the whole text reading stopped.
    const auto members = readJsonMembers(QStringLiteral(R"({"é":1,"b":[1,2,3]})"), 3);
    ASSERT_TRUE(members.has_value());
    ASSERT_EQ(members->size(), 2U);
    // Byte 18 counts UTF-8 over the whole text, where é takes two bytes, and lands on the fourth
    // value of b, the 3, since the key is not counted. textStart and textLength count QString
    // units instead, so 11 and 7 slice out the list.
    EXPECT_EQ(members->at(1).error->byte(), 18U);
    EXPECT_EQ(QStringLiteral(R"({"é":1,"b":[1,2,3]})")
                  .sliced(members->at(1).textStart, members->at(1).textLength),
              QStringLiteral("[1,2,3]"));
}

TEST(JsonReaderTest, AFailureNeverQuotesTheText) {
    // Three texts: an unterminated string, a bare word and an out-of-range number. The message
    // must contain neither s3cr3t nor 1e400.
    for (const char* text : {R"({"token":"s3cr3t)", R"({"token":s3cr3t})", "[1e400]"}) {
        SCOPED_TRACE(text);
        try {
            readJson(std::string_view(text));
            ADD_FAILURE() << "the text was read";
        } catch (const JsonReadError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.find("s3cr3t"), std::string::npos) << message;
            EXPECT_EQ(message.find("1e400"), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace tolvex
