/*
 * Checks two parts of the code. ClashCoreConst derives a runtime folder from HOME and derives the
 * other paths from an app-support path that may be set only once. The private-file helpers
 * ensurePrivateDir, openPrivateFile, writePrivateFile and ownWayRefusal are checked against a
 * scratch home. Folders they make get mode 0700 and files get 0600, and looser modes on existing
 * items are tightened and reported. Links, FIFOs, files with a second hard link, items owned by
 * another uid, and ways that pass through another user's folder or link are refused, either with
 * an errno in the result or with a refusal text.
 */
#include "common/clash_const.h"

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "common/private_files.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

class ClashCoreConstTest : public ::testing::Test {
protected:
    // Reset on both sides, because the set-once app-support path would otherwise throw in
    // whichever test sets it second.
    void SetUp() override { ClashCoreConst::resetForTesting(); }
    void TearDown() override { ClashCoreConst::resetForTesting(); }
};

TEST_F(ClashCoreConstTest, RuntimeDirFollowsHomeAndFallsBackToTmp) {
    struct Case {
        const char* home;  // nullptr: unset
        QString expected;
    };
    // An empty HOME is treated like an unset one: both fall back to /tmp, followed by the same
    // Library suffix.
    const Case cases[] = {
        {"/Users/ann", QStringLiteral("/Users/ann/Library/Application Support/com.tolvex")},
        {"", QStringLiteral("/tmp/Library/Application Support/com.tolvex")},
        {nullptr, QStringLiteral("/tmp/Library/Application Support/com.tolvex")},
    };
    test::TempHome restoreHomeAfterwards;
    for (const Case& c : cases) {
        if (c.home) {
            qputenv("HOME", c.home);
        } else {
            qunsetenv("HOME");
        }
        EXPECT_EQ(ClashCoreConst::runtimeDir(), c.expected) << (c.home ? c.home : "(unset)");
    }
}

TEST_F(ClashCoreConstTest, AppSupportPathIsSetExactlyOnce) {
    // Until setAppSupportPath is called, reading the path or anything derived from it throws
    // std::logic_error instead of returning an empty or guessed path.
    EXPECT_THROW(ClashCoreConst::appSupportPath(), std::logic_error);
    EXPECT_THROW(ClashCoreConst::logPath(), std::logic_error);

    ClashCoreConst::setAppSupportPath(QStringLiteral("/r"));
    EXPECT_EQ(ClashCoreConst::appSupportPath(), QStringLiteral("/r"));
    // A second set throws and leaves the first value in place, as the next line confirms.
    EXPECT_THROW(ClashCoreConst::setAppSupportPath(QStringLiteral("/other")), std::logic_error);
    EXPECT_EQ(ClashCoreConst::appSupportPath(), QStringLiteral("/r"));
}

TEST_F(ClashCoreConstTest, DerivedPaths) {
    ClashCoreConst::setAppSupportPath(QStringLiteral("/r"));
    // Each derived path is a fixed suffix on the app-support path. With /r the log folder is
    // /r/log and the core log is /r/log/clash.log, and the relative form is that same suffix
    // without /r.
    EXPECT_EQ(ClashCoreConst::logPath(), QStringLiteral("/r/log"));
    EXPECT_EQ(ClashCoreConst::coreLogPath(), QStringLiteral("/r/log/clash.log"));
    EXPECT_EQ(ClashCoreConst::configPath(), QStringLiteral("/r/config.json"));
    EXPECT_EQ(ClashCoreConst::coreLogPathRelative(), QStringLiteral("log/clash.log"));
    EXPECT_EQ(ClashCoreConst::name(), QStringLiteral("clash-rs"));
    // The core executable is expected beside the running binary after symlinks are resolved, so
    // the expected folder uses the canonical path of the test binary.
    const QString executableDir =
        QFileInfo(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()).path();
    EXPECT_EQ(ClashCoreConst::corePath(), executableDir + QStringLiteral("/clash-rs"));
}

TEST(PrivateFilesTest, CreatesMissingFoldersForTheOwnerOnlyAndTightensTheLastOne) {
    test::TempHome home;
    const QString existing = home.home() + QStringLiteral("/existing");
    ASSERT_TRUE(QDir().mkpath(existing));
    ::chmod(QFile::encodeName(existing).constData(), 0755);

    const QString target = existing + QStringLiteral("/a/b");
    // Both missing levels, a and a/b, are created. tightened stays false because nothing that
    // already existed had its mode changed.
    const PrivatePath made = ensurePrivateDir(target);
    ASSERT_TRUE(made);
    EXPECT_FALSE(made.tightened);
    // Existing ancestors are left as they are; only the folders the call creates get 0700.
    EXPECT_EQ(test::modeOf(existing), 0755u) << "folders above the app's own keep their mode";
    EXPECT_EQ(test::modeOf(existing + QStringLiteral("/a")), 0700u);
    EXPECT_EQ(test::modeOf(target), 0700u);

    const PrivatePath again = ensurePrivateDir(target);
    EXPECT_TRUE(again && !again.tightened) << "a second call on a private folder changes nothing";

    // Every local user of a Mac shares the group "staff": the group's bits count as others'.
    for (const mode_t mode : {0755, 0750, 0770, 0705}) {
        SCOPED_TRACE(mode);
        ::chmod(QFile::encodeName(target).constData(), mode);
        // The trailing slash checks that the same folder is still recognised. Every loose mode,
        // including one that opens the group bits only, goes back to 0700 and is reported as
        // tightened.
        const PrivatePath loose = ensurePrivateDir(target + u'/');
        EXPECT_TRUE(loose && loose.tightened);
        EXPECT_EQ(test::modeOf(target), 0700u);
    }

    // A folder the user moved elsewhere through a link serves; its mode is not changed.
    const QString link = home.home() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(existing, link));
    const PrivatePath linked = ensurePrivateDir(link);
    EXPECT_TRUE(linked && !linked.tightened);
    EXPECT_EQ(test::modeOf(existing), 0755u);
}

TEST(PrivateFilesTest, AFileIsOpenedOnlyWhereNoLinkOrOtherKindOfFileStands) {
    test::TempHome home;
    const QString file = home.home() + QStringLiteral("/file");
    // A missing file is created with mode 0600, and the caller owns the returned descriptor and
    // closes it.
    const PrivateFile created = openPrivateFile(file, O_WRONLY);
    ASSERT_GE(created.fd, 0);
    ::close(created.fd);
    EXPECT_EQ(test::modeOf(file), 0600u);

    for (const mode_t mode : {0644, 0640, 0660, 0604}) {
        SCOPED_TRACE(mode);
        ::chmod(QFile::encodeName(file).constData(), mode);
        // An existing file with group or other bits set is still opened, but it is set back to
        // 0600 and the change is reported through path.tightened.
        const PrivateFile loose = openPrivateFile(file, O_WRONLY);
        ASSERT_GE(loose.fd, 0);
        ::close(loose.fd);
        EXPECT_TRUE(loose.path.tightened);
        EXPECT_EQ(test::modeOf(file), 0600u);
    }

    const QString link = home.home() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(file, link));
    const QString fifo = home.home() + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Each refused kind has its own errno in path.error. A plain read-only open of a FIFO would
    // block until a writer came, so this refusal also keeps the test from hanging.
    const std::pair<QString, int> refused[] = {{link, ELOOP}, {fifo, EINVAL}};
    for (const auto& [path, error] : refused) {
        SCOPED_TRACE(path.toStdString());
        const PrivateFile opened = openPrivateFile(path, O_RDONLY);
        EXPECT_EQ(opened.fd, -1);
        EXPECT_EQ(opened.path.error, error);
    }
}

// Another user's, as far as the app can tell: a uid nobody on this machine has.
constexpr uid_t kAnotherUser = 61007;

// lchown sets the owner of the link itself rather than of what it points to.
void chownLink(const QString& path, uid_t uid) {
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid, uid), 0) << path.toStdString();
}

// What is written to config.json (the core's configuration, its controller's secret included)
// must go nowhere but to a file of the user's own under that one name.
TEST(PrivateFilesTest, AFileIsWrittenOnlyWhereItIsTheUsersOwnUnderOneName) {
    test::TempHome home;
    const QString file = home.home() + QStringLiteral("/config.json");

    // A second name: the configuration would show there too. The name gets a file of its own.
    const QString other = home.home() + QStringLiteral("/elsewhere.txt");
    test::writeFileWithMode(other, "the user's own text", 0600);
    // Once hard-linked, config.json and elsewhere.txt are one file. The two reads after the write
    // show that the new text sits under config.json alone.
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
    writePrivateFile(file, "secret");
    EXPECT_EQ(test::readFile(file), QByteArray("secret"));
    EXPECT_EQ(test::readFile(other), QByteArray("the user's own text"));
    // The log, opened to append, refuses it as it refuses a link.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
    // An append must keep the existing contents, so the file cannot be replaced by a new one. A
    // second name is refused with EMLINK instead.
    const PrivateFile appended = openPrivateFile(file, O_WRONLY | O_APPEND);
    EXPECT_EQ(appended.fd, -1);
    EXPECT_EQ(appended.path.error, EMLINK);

    // Another user's file is refused before anything of it changes.
    ASSERT_TRUE(QFile::remove(file));
    test::writeFileWithMode(file, "theirs", 0666);
    // The file is writable by everyone and owned by kAnotherUser. The checks after the catch
    // confirm that neither its contents nor its mode were touched.
    chownLink(file, kAnotherUser);
    try {
        writePrivateFile(file, "secret");
        ADD_FAILURE() << "expected a refusal";
    } catch (const std::runtime_error& e) {
        // The refusal names the path twice, first as what cannot be written and then as the item
        // owned by another user, followed by that user's uid.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("cannot write %1: %1 belongs to another user (uid %2)")
                      .arg(file)
                      .arg(kAnotherUser));
    }
    EXPECT_EQ(test::readFile(file), QByteArray("theirs"));
    EXPECT_EQ(test::modeOf(file), 0666u);
}

// The way to the app's folders: a folder on it that others may write (a 0777 ~/Library, the
// /tmp of a start without HOME) lets them put a link or a folder of theirs in place of the
// next one, which would take the app's files.
TEST(PrivateFilesTest, AFolderIsMadeOnlyAtTheEndOfAWayOfTheUsersOwn) {
    test::TempHome home;
    const QString library = home.home() + QStringLiteral("/Library");
    ASSERT_TRUE(QDir().mkpath(library));
    ASSERT_EQ(::chmod(QFile::encodeName(library).constData(), 0777), 0);
    const QString support = library + QStringLiteral("/Application Support");
    const QString runtime = support + QStringLiteral("/com.tolvex");
    const QString theirs = home.home() + QStringLiteral("/theirs");
    ASSERT_TRUE(QDir().mkpath(theirs));
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), kAnotherUser, kAnotherUser), 0);
    const QString mine = home.home() + QStringLiteral("/mine");
    ASSERT_TRUE(QDir().mkpath(mine));

    struct Case {
        const char* what;
        std::function<void()> plant;
        QString refusal;  // empty: the way serves
    };
    // Each case plants one thing at Application Support. refusal is the exact text expected both
    // from ownWayRefusal and in PrivatePath::refusal, and for a link of the user's own it names
    // the other user's target folder, not the link.
    const Case cases[] = {
        {"another user's link",
         [&] {
             ASSERT_TRUE(QFile::link(mine, support));
             chownLink(support, kAnotherUser);
         },
         QStringLiteral("%1 belongs to another user (uid %2)").arg(support).arg(kAnotherUser)},
        {"a link of the user's own to another user's folder",
         [&] { ASSERT_TRUE(QFile::link(theirs, support)); },
         QStringLiteral("%1 belongs to another user (uid %2)").arg(theirs).arg(kAnotherUser)},
        {"another user's folder",
         [&] {
             ASSERT_TRUE(QDir().mkdir(support));
             ASSERT_EQ(::chown(QFile::encodeName(support).constData(), kAnotherUser, kAnotherUser),
                       0);
         },
         QStringLiteral("%1 belongs to another user (uid %2)").arg(support).arg(kAnotherUser)},
        {"a link of the user's own to a folder of their own",
         [&] { ASSERT_TRUE(QFile::link(mine, support)); }, QString()},
        {"the user's own folder", [&] { ASSERT_TRUE(QDir().mkdir(support)); }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both removals are needed because the previous case may have left a link or a folder at
        // support. Whatever was made inside mine through a link is cleared as well.
        QFile::remove(support);
        QDir(support).removeRecursively();
        QDir(mine + QStringLiteral("/com.tolvex")).removeRecursively();
        c.plant();

        EXPECT_EQ(ownWayRefusal(runtime), c.refusal);
        const PrivatePath made = ensurePrivateDir(runtime + QStringLiteral("/log"));
        // ensurePrivateDir refuses in exactly the cases where ownWayRefusal does, and with the
        // same text.
        EXPECT_EQ(bool(made), c.refusal.isEmpty());
        EXPECT_EQ(made.refusal, c.refusal);
        EXPECT_FALSE(QFileInfo::exists(theirs + QStringLiteral("/com.tolvex")))
            << "nothing is made in another user's folder";
        if (!c.refusal.isEmpty()) {
            // On a refused way nothing below it is created. writePrivateFile throws there and
            // openPrivateFile returns -1.
            EXPECT_FALSE(QFileInfo::exists(runtime));
            EXPECT_THROW(writePrivateFile(runtime + QStringLiteral("/config.json"), "secret"),
                         std::runtime_error);
            EXPECT_EQ(openPrivateFile(support + QStringLiteral("/app.log"), O_WRONLY).fd, -1);
        }
    }
    EXPECT_EQ(test::modeOf(library), 0777u) << "the user's own folder keeps its mode";
}

TEST(PrivateFilesTest, FailsWhenAFileIsInTheWay) {
    test::TempHome home;
    QFile blocker(home.home() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A regular file where a folder should be fails the call, whether it is the target itself or
    // an ancestor of it. An empty path fails as well.
    EXPECT_FALSE(ensurePrivateDir(blocker.fileName()));
    EXPECT_FALSE(ensurePrivateDir(blocker.fileName() + QStringLiteral("/below")));
    EXPECT_FALSE(ensurePrivateDir(QString()));
}

}  // namespace
}  // namespace tolvex
