/*
 * Checks that UserSession requires its list key, that a session item's device stays absent unless
 * the key is given, and that getLoginTime formats createTime as a local calendar day in one fixed
 * form for every language.
 */
#include "model/user_session.h"

#include <gtest/gtest.h>

#include "model/json_type_error.h"
#include "support/time_zone.h"

namespace tolvex {
namespace {

TEST(UserSessionTest, ListIsRequired) {
    for (const char* json : {R"({"maxClient":3})", R"({"maxClient":3,"list":null})"}) {
        SCOPED_TRACE(json);
        try {
            UserSession::fromJson(Json::parse(json));
            ADD_FAILURE() << "a session reply without a list must fail";
        } catch (const JsonTypeError& e) {
            // The error's path names the offending key, so a missing list and a null one both
            // report "list".
            EXPECT_EQ(e.path(), "list");
        }
    }
    const UserSession none = UserSession::fromJson(Json::parse(R"({"list":[]})"));
    EXPECT_TRUE(none.list.empty());
    EXPECT_EQ(none.maxClient, std::nullopt);
    // A default-constructed session serialises maxClient as null and list as an empty array, so
    // both keys appear.
    EXPECT_EQ(UserSession().toJson().dump(), R"({"maxClient":null,"list":[]})");
}

TEST(UserSessionTest, DeviceIsNoneWhenAbsentAndEmptyWhenEmpty) {
    EXPECT_EQ(UserSessionItem::fromJson(Json::parse(R"({"token":"s"})")).device, std::nullopt);
    const auto item = UserSessionItem::fromJson(Json::parse(R"({"device":{}})"));
    ASSERT_TRUE(item.device);
    EXPECT_EQ(*item.device, SessionDevice());
}

TEST(UserSessionTest, LoginTimeIsTheLocalDayInOneFormForEveryLanguage) {
    struct Case {
        const char* zone;
        std::optional<qint64> createTime;
        QString expected;
    };
    const Case cases[] = {
        {"UTC", std::nullopt, QStringLiteral("1970-01-01")},
        {"UTC", 1741356300000, QStringLiteral("2025-03-07")},
        {"America/Los_Angeles", std::nullopt, QStringLiteral("1969-12-31")},
        {"Asia/Tokyo", 1741388400000, QStringLiteral("2025-03-08")},  // 23:00 UTC
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // Each case pins its own zone. An absent createTime counts as 0, which falls on the
        // epoch's day in UTC but on the day before in America/Los_Angeles, eight hours behind. In
        // Tokyo, 23:00 UTC plus nine hours rolls over into the next day.
        test::ScopedTimeZone zone(c.zone);
        UserSessionItem item;
        item.createTime = c.createTime;
        EXPECT_EQ(item.getLoginTime(), c.expected);
    }
}

}  // namespace
}  // namespace tolvex
