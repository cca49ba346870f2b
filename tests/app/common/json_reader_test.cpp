#include "common/json_reader.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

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

TEST(JsonReaderTest, ReadsUpToTheDepthBoundAndSaysWhereAndWhyItStopped) {
    struct Case {
        const char* name;
        std::string text;
        // 0: the text reads.
        std::size_t byte = 0;
        std::string reason = {};
    };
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
        const auto readBoth = [&c](const auto& read) {
            try {
                read();
                EXPECT_EQ(c.byte, 0U) << "the text was read";
            } catch (const JsonReadError& e) {
                EXPECT_EQ(e.byte(), c.byte);
                EXPECT_EQ(e.reason(), c.reason);
                EXPECT_EQ(std::string(e.what()),
                          "not valid JSON at byte " + std::to_string(c.byte) + ": " + c.reason);
            }
        };
        readBoth([&c] { return readJson(std::string_view(c.text)); });
        readBoth([&c] { return readJson(QString::fromStdString(c.text)); });
    }
}

TEST(JsonReaderTest, AFailureNeverQuotesTheText) {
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
