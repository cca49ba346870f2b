/*
 * Checks how UserData reads its lenient numeric fields from JSON and how getExpireTime turns
 * expiry into text. The first test feeds one JSON value into four fields at once and compares the
 * integer and real results separately. The ExpireTime fixture installs the navigation root and
 * localized text hooks inside each test, and TearDown clears all three so no hook reaches the next
 * test. The expiry tests pin the time zone with ScopedTimeZone so the formatted clock times do not
 * depend on the machine.
 */
#include "model/user_data.h"

#include <stdexcept>

#include <QObject>

#include <gtest/gtest.h>

#include "common/localized_texts.h"
#include "common/navigation_root.h"
#include "model/json_type_error.h"
#include "support/time_zone.h"

namespace tolvex {
namespace {

// The backend has sent these four as numbers and as numeric text; none of them may fail a
// sign-in.
TEST(UserDataTest, LenientFieldsTakeNumbersOrNumericTextAndOtherwiseZero) {
    // Each case gives the raw JSON, the integer expected in level, agentNum and freeTime, and the
    // double expected in earn. Integer and real readings differ: the text "0x1F" gives 31 as an
    // integer but 0.0 as a real, while the text "1.5" gives 0 as an integer but 1.5 as a real.
    struct Case {
        const char* value;
        qint64 whole;
        double real;
    };
    const Case cases[] = {
        {"2", 2, 2.0},
        {"2.7", 2, 2.7},
        {"-1.5", -1, -1.5},
        {R"("2")", 2, 2.0},
        {R"(" -7 ")", -7, -7.0},
        {R"("+3")", 3, 3.0},
        {R"("0x1F")", 31, 0.0},
        {R"("-0X10")", -16, 0.0},
        {R"("1.5")", 0, 1.5},
        {R"("2e3")", 0, 2000.0},
        {R"(".5")", 0, 0.5},
        {R"("vip")", 0, 0.0},
        {R"("")", 0, 0.0},
        {R"("1 2")", 0, 0.0},
        {R"("inf")", 0, 0.0},
        {R"("nan")", 0, 0.0},
        {R"("1e999")", 0, 0.0},
        {R"("9223372036854775807")", 9223372036854775807, 9223372036854775807.0},
        {R"("9223372036854775808")", 0, 9223372036854775808.0},
        {"1e30", 0, 1e30},
        {"true", 0, 0.0},
        {"[1]", 0, 0.0},
        {R"({"n":1})", 0, 0.0},
        {"null", 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A bare number is truncated toward zero, so 2.7 gives 2 and -1.5 gives -1. Out-of-range
        // values give 0 for the integer fields while earn keeps them: for example the number 1e30,
        // or the text one above the largest qint64.
        const Json value = Json::parse(c.value);
        const UserData user = UserData::fromJson(
            Json{{"level", value}, {"agentNum", value}, {"freeTime", value}, {"earn", value}});
        EXPECT_EQ(user.level, c.whole);
        EXPECT_EQ(user.agentNum, c.whole);
        EXPECT_EQ(user.freeTime, c.whole);
        EXPECT_DOUBLE_EQ(user.earn, c.real);
    }
    // An object with none of the keys leaves every lenient field at zero, and toJson still writes
    // earn as a real, so it dumps as 0.0 and not 0.
    const UserData none = UserData::fromJson(Json::object());
    EXPECT_EQ(none.level, 0);
    EXPECT_EQ(none.earn, 0.0);
    EXPECT_EQ(none.toJson()["earn"].dump(), "0.0");
}

class ExpireTimeTest : public ::testing::Test {
protected:
    // Every hook goes back to an empty function, so the next test starts unconfigured. In that
    // state getExpireTime throws until a root context is provided.
    void TearDown() override {
        NavigationRoot::setContextProvider({});
        LocalizedTexts::setLookup({});
        LocalizedTexts::setLocaleProvider({});
    }

    QObject _rootNavigator;
};

TEST_F(ExpireTimeTest, FreeAccountShowsTheLocalisedExpiredTextThroughTheRootContext) {
    UserData user;
    user.level = 0;
    user.expireTime = 1741356300000;
    EXPECT_THROW(user.getExpireTime(), std::logic_error) << "no root navigator yet";

    // The lambda captures this, so the provider is only valid while the fixture lives; TearDown
    // removes it before the fixture is destroyed.
    NavigationRoot::setContextProvider([this] { return &_rootNavigator; });
    EXPECT_EQ(user.getExpireTime(), QStringLiteral("Expired")) << "no texts module: English";

    QObject* askedWith = nullptr;
    // getExpireTime must pass the root context, the key "expired" and the English fallback; any
    // other key or fallback returns "?" and fails the next check.
    LocalizedTexts::setLookup([&](QObject* context, const QString& key, const QString& english) {
        askedWith = context;
        return key == QStringLiteral("expired") && english == QStringLiteral("Expired")
                   ? QStringLiteral("Abgelaufen")
                   : QStringLiteral("?");
    });
    EXPECT_EQ(user.getExpireTime(), QStringLiteral("Abgelaufen"));
    EXPECT_EQ(askedWith, &_rootNavigator);

    // A negative level takes the same expired path as level 0.
    user.level = -3;
    EXPECT_EQ(user.getExpireTime(), QStringLiteral("Abgelaufen"));
}

TEST_F(ExpireTimeTest, PaidAccountShowsTheLocalesDateAndTwentyFourHourTime) {
    test::ScopedTimeZone utc("UTC");
    UserData user;
    user.level = 1;
    user.expireTime = 1741356300000;  // 2025-03-07 14:05 UTC
    EXPECT_EQ(user.getExpireTime(), QStringLiteral("3/7/2025 14:05")) << "en_US before any load";

    struct Case {
        const char* locale;
        QString expected;
    };
    const Case cases[] = {
        {"en", QStringLiteral("3/7/2025 14:05")},
        {"de", QStringLiteral("7.3.2025 14:05")},
        {"pt_BR", QStringLiteral("07/03/2025 14:05")},
        {"ja", QStringLiteral("2025/3/7 14:05")},
        // The Gregorian year even where the locale's own calendar differs.
        {"fa", QStringLiteral("۲۰۲۵/۳/۷ ۱۴:۰۵")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // The provider captures c by reference, which holds because getExpireTime runs within the
        // same iteration and TearDown clears the provider afterwards.
        LocalizedTexts::setLocaleProvider([&] { return QString::fromLatin1(c.locale); });
        EXPECT_EQ(user.getExpireTime(), c.expected);
    }
}

TEST_F(ExpireTimeTest, PaidAccountTimeIsLocalTime) {
    test::ScopedTimeZone tokyo("Asia/Tokyo");
    UserData user;
    user.level = 2;
    user.expireTime = 1741356300000;
    // Asia/Tokyo is nine hours ahead of UTC with no daylight saving, so the same instant as 14:05
    // UTC shows as 23:05.
    EXPECT_EQ(user.getExpireTime(), QStringLiteral("3/7/2025 23:05"));
    // With expireTime emptied, the formatter treats it as 0 milliseconds, the epoch, which Tokyo
    // shows at 09:00.
    user.expireTime.reset();
    EXPECT_EQ(user.getExpireTime(), QStringLiteral("1/1/1970 09:00")) << "none counts as 0";
}

}  // namespace
}  // namespace tolvex
