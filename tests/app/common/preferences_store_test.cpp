/*
 * Tests the preferences stores. The global instance must be set before use, and both stores read
 * strings and ints back the same way. The file store skips writes of values the file already
 * holds. It keeps its file at mode 0600 and follows a link only when the user owns both the link
 * and its target. It checks the file again before each write, reports what it tightened through
 * repairs(), and reports a refused file through problem() and a warning.
 */
#include "common/preferences_store.h"

#include <functional>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "common/private_files.h"
#include "support/logged_test.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

TEST(PreferencesStoreTest, InstanceMustBeSetFirst) {
    // Before any setInstance call, instance() throws logic_error.
    EXPECT_THROW(PreferencesStore::instance(), std::logic_error);
    PreferencesStore::setInstance(std::make_unique<InMemoryPreferencesStore>());
    PreferencesStore::instance().setInt(QStringLiteral("n"), 7);
    EXPECT_EQ(PreferencesStore::instance().getInt(QStringLiteral("n")), 7);
    // Clears the global again, so the process does not keep this test's store.
    PreferencesStore::setInstance(nullptr);
}

// Both stores must agree on what a value reads back as, so tests on the in-memory one speak for
// the product's.
TEST(PreferencesStoreTest, StoresKeepStringsAndIntsAcrossReopening) {
    test::TempHome home;
    const QString file = home.home() + QStringLiteral("/prefs/settings.ini");
    // JSON with commas, an escaped quote, a backslash and non-ASCII text, all of which an INI file
    // must quote or escape to read them back unchanged.
    const QString tricky = QStringLiteral(R"({"a":"x, y","b":"q\"uo\\te","c":"Grüße, 日本"})");
    {
        // The store is destroyed before reopening, so the values below must come from the file and
        // not from memory.
        QSettingsPreferencesStore store(file);
        store.setString(QStringLiteral("app_data"), tricky);
        // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so an exact read-back
        // shows the int did not pass through floating point.
        store.setInt(QStringLiteral("traffic_report_seq"), 9007199254740993);
        store.setString(QStringLiteral("gone"), QStringLiteral("x"));
        store.remove(QStringLiteral("gone"));
    }
    QSettingsPreferencesStore reopened(file);
    EXPECT_EQ(reopened.getString(QStringLiteral("app_data")), tricky);
    EXPECT_EQ(reopened.getInt(QStringLiteral("traffic_report_seq")), 9007199254740993);
    EXPECT_EQ(reopened.getString(QStringLiteral("gone")), std::nullopt);
    // A string that does not parse as a number reads as no int, not as zero.
    EXPECT_EQ(reopened.getInt(QStringLiteral("app_data")), std::nullopt) << "not a number";
    EXPECT_EQ(reopened.getString(QStringLiteral("never set")), std::nullopt);

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // 0600 means only the owner can read and write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    InMemoryPreferencesStore memory;
    memory.setString(QStringLiteral("k"), QStringLiteral("v"));
    // The int replaces the string under the same key, so reading it as a string finds nothing.
    memory.setInt(QStringLiteral("k"), 3);
    EXPECT_EQ(memory.getString(QStringLiteral("k")), std::nullopt) << "a key holds one value";
    EXPECT_EQ(memory.getInt(QStringLiteral("k")), 3);
}

TEST(PreferencesStoreTest, AValueTheFileAlreadyHoldsWritesNothing) {
    test::TempHome home;
    const QString file = home.home() + QStringLiteral("/settings.ini");
    QSettingsPreferencesStore store(file);
    store.setString(QStringLiteral("api_endpoint_last_good"), QStringLiteral("https://a.example"));
    store.setInt(QStringLiteral("traffic_report_seq"), 41);
    // Flushing makes the file exist on disk, so the inode taken next belongs to the written file.
    store.flush();
    // Qt writes the file anew (a new inode) whenever it has a change to write.
    const auto inode = [&file] {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t written = inode();
    ASSERT_NE(written, ino_t(0));

    // The same values again: the store compares them with what it holds and writes nothing, so the
    // inode must not change.
    store.setString(QStringLiteral("api_endpoint_last_good"), QStringLiteral("https://a.example"));
    store.setInt(QStringLiteral("traffic_report_seq"), 41);
    store.flush();
    EXPECT_EQ(inode(), written);

    // A changed value makes Qt rewrite the file, which gives it a new inode.
    store.setInt(QStringLiteral("traffic_report_seq"), 42);
    store.flush();
    EXPECT_NE(inode(), written);
    EXPECT_EQ(QSettingsPreferencesStore(file).getInt(QStringLiteral("traffic_report_seq")), 42);
}

// The file holds the session token: whatever was at its place, it is written as the owner's
// alone, and never where a link points.
class PreferencesStoreFileTest : public test::LoggedTest {
protected:
    // The log's lines after their time stamps, but for the logger's own first one.
    static QStringList warnings() {
        QStringList lines;
        // Keeps only the WARN lines and drops everything up to the first "] ", so the comparison
        // covers the level and message but not the time stamp.
        for (const QString& line : logText().split(u'\n', Qt::SkipEmptyParts)) {
            if (line.contains(QStringLiteral("] WARN "))) {
                lines << line.section(QStringLiteral("] "), 1);
            }
        }
        return lines;
    }
};

// Another user's, as far as the app can tell: a uid nobody on this machine has.
constexpr uid_t kAnotherUser = 61007;

// lchown changes the owner of the link itself, not of its target. The assertion fails the test if
// the process may not give the link to another uid.
void chownLink(const QString& path) {
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), kAnotherUser, kAnotherUser), 0)
        << path.toStdString();
}

// A link the user made on purpose (a synced settings folder) leads to their settings; one that
// is not theirs all the way is neither read nor written, and never replaced.
TEST_F(PreferencesStoreFileTest, ALinkOfTheUsersOwnIsFollowedAndAnyOtherRefused) {
    const QString file = _home.home() + QStringLiteral("/settings.ini");
    const QString synced = _home.home() + QStringLiteral("/synced");
    ASSERT_TRUE(QDir().mkpath(synced));
    const QString target = synced + QStringLiteral("/settings.ini");
    // The target starts at 0644, so the store has to tighten it, and the notice names the target,
    // not the link.
    test::writeFileWithMode(target, "[General]\napp_data=synced\n", 0644);
    ASSERT_TRUE(QFile::link(target, file));
    {
        QSettingsPreferencesStore store(file);
        EXPECT_TRUE(store.problem().isEmpty()) << store.problem().toStdString();
        EXPECT_EQ(store.getString(QStringLiteral("app_data")), QStringLiteral("synced"));
        store.setString(QStringLiteral("app_data"), QStringLiteral("token"));
        store.flush();
        // The only repair is the tightening of the target the link leads to.
        EXPECT_EQ(store.repairs(), QStringList(tightenedNotice(target)));
    }
    // The write went through the link: the link is still there, and the target holds the new value
    // at 0600.
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    EXPECT_EQ(test::modeOf(target), 0600u);
    EXPECT_EQ(QSettingsPreferencesStore(target).getString(QStringLiteral("app_data")),
              QStringLiteral("token"));

    const QString planted = _home.home() + QStringLiteral("/planted.ini");
    const QByteArray plantedText = "[General]\napp_data=planted\n";
    // what labels the trace, plant builds the trap at file, and refusal is the reason expected
    // after the store's prefix.
    struct Case {
        const char* what;
        std::function<void()> plant;
        QString refusal;
    };
    const Case cases[] = {
        {"another user's link",
         [&] {
             // The planted file is the user's own, but the link that leads to it is given to
             // another uid.
             test::writeFileWithMode(planted, plantedText, 0600);
             ASSERT_TRUE(QFile::link(planted, file));
             chownLink(file);
         },
         QStringLiteral("%1 belongs to another user (uid %2)").arg(file).arg(kAnotherUser)},
        {"a link to another user's file",
         [&] {
             // Here the link is the user's, but its target belongs to another uid. Mode 0666 would
             // let anyone write it, so only the owner check can hold the store back.
             test::writeFileWithMode(planted, plantedText, 0666);
             chownLink(planted);
             ASSERT_TRUE(QFile::link(planted, file));
         },
         QStringLiteral("%1 belongs to another user (uid %2)").arg(planted).arg(kAnotherUser)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both paths are removed, so each case builds its trap from scratch.
        QFile::remove(file);
        QFile::remove(planted);
        c.plant();

        QSettingsPreferencesStore store(file);
        // problem() names the path that was opened and then the foreign part of the chain: the
        // link in the first case, its target in the second.
        EXPECT_EQ(store.problem(), file + QStringLiteral(" cannot be used: ") + c.refusal);
        EXPECT_EQ(store.getString(QStringLiteral("app_data")), std::nullopt)
            << "what the link leads to is not read";
        store.setString(QStringLiteral("app_data"), QStringLiteral("token"));
        store.flush();
        // A write after the refusal leaves the planted file unchanged, byte for byte.
        EXPECT_EQ(test::readFile(planted), plantedText);
        EXPECT_TRUE(QFileInfo(file).isSymLink()) << "never replaced";
    }
}

TEST_F(PreferencesStoreFileTest, EachWriteLooksAtTheFileFirst) {
    const QString file = _home.home() + QStringLiteral("/settings.ini");
    // An empty file at 0644: opening the store alone makes it 0600 and records the change.
    test::writeFileWithMode(file, "", 0644);
    QSettingsPreferencesStore store(file);
    EXPECT_EQ(test::modeOf(file), 0600u);
    EXPECT_EQ(store.repairs(), QStringList(tightenedNotice(file)));

    // Loosened, and then another user's link, while the app runs: each write looks first.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    // The chmod to 0640 happened behind the store's back, and the next flushed write brings the
    // file back to 0600.
    store.setString(QStringLiteral("app_data"), QStringLiteral("token 2"));
    store.flush();
    EXPECT_EQ(test::modeOf(file), 0600u);
    const QString planted = _home.home() + QStringLiteral("/planted.ini");
    test::writeFileWithMode(planted, "[General]\napp_data=planted\n", 0600);
    // The file is swapped for a link owned by another uid while the store is open, and the next
    // write has to notice this.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::link(planted, file));
    chownLink(file);
    store.setString(QStringLiteral("app_data"), QStringLiteral("token 3"));
    store.flush();
    EXPECT_EQ(test::readFile(planted), QByteArray("[General]\napp_data=planted\n"));
    const QString refused = QStringLiteral("%1 cannot be used: %1 belongs to another user (uid %2)")
                                .arg(file)
                                .arg(kAnotherUser);
    // problem() reports the latest check, not only the one made when the store was built.
    EXPECT_EQ(store.problem(), refused);
    // Two warnings in order: the tightening notice, then the refusal with the note that preference
    // changes are not kept.
    EXPECT_EQ(warnings(),
              QStringList({QStringLiteral("WARN ") + tightenedNotice(file),
                           QStringLiteral("WARN ") + refused +
                               QStringLiteral("; changes to the preferences are not kept")}));
}

TEST_F(PreferencesStoreFileTest, TheAppsOwnSettingsFolderIsTightenedAndASharedOneKeepsItsMode) {
    const QString config = _home.home() + QStringLiteral("/config");
    // Points XDG_CONFIG_HOME into the temporary home, so the default store's com.tolvex folder and
    // Tolvex.conf file are the ones made here.
    test::ScopedEnvironmentVariable where("XDG_CONFIG_HOME", QFile::encodeName(config));
    const QString own = config + QStringLiteral("/com.tolvex");
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0755), 0);
    test::writeFileWithMode(own + QStringLiteral("/Tolvex.conf"), "", 0644);
    const QString shared = _home.home() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);

    const QSettingsPreferencesStore native;
    const QSettingsPreferencesStore elsewhere(shared + QStringLiteral("/settings.ini"));

    // The app's own folder goes from 0755 to 0700 and its file from 0644 to 0600. Both changes
    // appear in repairs(), folder first.
    EXPECT_EQ(test::modeOf(own), 0700u);
    EXPECT_EQ(test::modeOf(own + QStringLiteral("/Tolvex.conf")), 0600u);
    EXPECT_EQ(
        native.repairs(),
        QStringList({tightenedNotice(own), tightenedNotice(own + QStringLiteral("/Tolvex.conf"))}));
    // A folder chosen by the caller keeps 0755. Only the file inside it gets 0600, and because the
    // file was newly created, no repair is listed.
    EXPECT_EQ(test::modeOf(shared), 0755u);
    EXPECT_EQ(test::modeOf(shared + QStringLiteral("/settings.ini")), 0600u);
    EXPECT_TRUE(elsewhere.repairs().isEmpty());
}

}  // namespace
}  // namespace tolvex
