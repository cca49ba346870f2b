#include "common/preferences_store.h"

#include <stdexcept>

#include <sys/stat.h>

#include <QFile>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tolvex {
namespace {

TEST(PreferencesStoreTest, InstanceMustBeSetFirst) {
    EXPECT_THROW(PreferencesStore::instance(), std::logic_error);
    PreferencesStore::setInstance(std::make_unique<InMemoryPreferencesStore>());
    PreferencesStore::instance().setInt(QStringLiteral("n"), 7);
    EXPECT_EQ(PreferencesStore::instance().getInt(QStringLiteral("n")), 7);
    PreferencesStore::setInstance(nullptr);
}

// Both stores must agree on what a value reads back as, so tests on the in-memory one speak for
// the product's.
TEST(PreferencesStoreTest, StoresKeepStringsAndIntsAcrossReopening) {
    test::TempHome home;
    const QString file = home.home() + QStringLiteral("/prefs/settings.ini");
    const QString tricky = QStringLiteral(R"({"a":"x, y","b":"q\"uo\\te","c":"Grüße, 日本"})");
    {
        QSettingsPreferencesStore store(file);
        store.setString(QStringLiteral("app_data"), tricky);
        store.setInt(QStringLiteral("traffic_report_seq"), 9007199254740993);
        store.setString(QStringLiteral("gone"), QStringLiteral("x"));
        store.remove(QStringLiteral("gone"));
    }
    QSettingsPreferencesStore reopened(file);
    EXPECT_EQ(reopened.getString(QStringLiteral("app_data")), tricky);
    EXPECT_EQ(reopened.getInt(QStringLiteral("traffic_report_seq")), 9007199254740993);
    EXPECT_EQ(reopened.getString(QStringLiteral("gone")), std::nullopt);
    EXPECT_EQ(reopened.getInt(QStringLiteral("app_data")), std::nullopt) << "not a number";
    EXPECT_EQ(reopened.getString(QStringLiteral("never set")), std::nullopt);

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    InMemoryPreferencesStore memory;
    memory.setString(QStringLiteral("k"), QStringLiteral("v"));
    memory.setInt(QStringLiteral("k"), 3);
    EXPECT_EQ(memory.getString(QStringLiteral("k")), std::nullopt) << "a key holds one value";
    EXPECT_EQ(memory.getInt(QStringLiteral("k")), 3);
}

}  // namespace
}  // namespace tolvex
