/*
 * Checks how AppVersion::current() settles the app's version and how withConfigVersionParams
 * stamps request parameters. The real build must give a version of three dot-separated numbers. A
 * reader swapped in for testing shows that the first value read is trimmed, becomes 0.0.0 when it
 * is empty, blank or throws, and then stays for later calls. withConfigVersionParams returns a
 * stamped copy of a JSON object and throws std::invalid_argument for anything else.
 */
#include "common/app_version.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

class AppVersionTest : public ::testing::Test {
protected:
    // Clears the cached version and the injected reader after each test, because current() keeps
    // its first answer.
    void TearDown() override { AppVersion::resetForTesting(); }
};

TEST_F(AppVersionTest, TheBuildsProjectVersionIsTheAnswer) {
    const QString version = test::runTask(AppVersion::current());
    // Only the shape is checked, so the test holds for any build number.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch())
        << version.toStdString();
}

TEST_F(AppVersionTest, TheFirstReadIsTrimmedFallsBackToZeroAndStays) {
    struct Case {
        const char* name;
        AppVersion::Reader reader;
        QString version;
    };
    const Case cases[] = {
        {"padded", [] { return QStringLiteral(" 2.3.4 \n"); }, QStringLiteral("2.3.4")},
        {"empty", [] { return QString(); }, QStringLiteral("0.0.0")},
        {"blank", [] { return QStringLiteral(" \t "); }, QStringLiteral("0.0.0")},
        {"unreadable", []() -> QString { throw std::runtime_error("no bundle"); },
         QStringLiteral("0.0.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each case so the value cached by the previous case does not answer this
        // one.
        AppVersion::resetForTesting();
        AppVersion::setReaderForTesting(c.reader);
        EXPECT_EQ(test::runTask(AppVersion::current()), c.version);
        // A different reader answering 9.9.9 must not change the result, which shows the first
        // read is cached, including the 0.0.0 fallback.
        AppVersion::setReaderForTesting([] { return QStringLiteral("9.9.9"); });
        EXPECT_EQ(test::runTask(AppVersion::current()), c.version);
    }
}

TEST(WithConfigVersionParams, StampsACopyKeepingThePlaceOfKeysAlreadyThere) {
    // Worked case: version 1 and configVersion 4 both become 5 in their old places, id keeps its
    // place, clientVersion is appended last, and the input stays unchanged.
    const Json params = Json::parse(R"({"version":1,"id":7,"configVersion":4})");
    EXPECT_EQ(withConfigVersionParams(params, QStringLiteral("1.2.3")).dump(),
              R"({"version":5,"id":7,"configVersion":5,"clientVersion":"1.2.3"})");
    EXPECT_EQ(params.dump(), R"({"version":1,"id":7,"configVersion":4})");
    EXPECT_EQ(withConfigVersionParams(Json::object(), QStringLiteral("0.0.0")).dump(),
              R"({"clientVersion":"0.0.0","configVersion":5,"version":5})");
    // An array has no keys to stamp, so it is refused instead of being returned as it is.
    EXPECT_THROW(withConfigVersionParams(Json::array(), QStringLiteral("1")),
                 std::invalid_argument);
}

}  // namespace
}  // namespace tolvex
