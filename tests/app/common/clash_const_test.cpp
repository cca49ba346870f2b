#include "common/clash_const.h"

#include <cerrno>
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
    void SetUp() override { ClashCoreConst::resetForTesting(); }
    void TearDown() override { ClashCoreConst::resetForTesting(); }
};

TEST_F(ClashCoreConstTest, RuntimeDirFollowsHomeAndFallsBackToTmp) {
    struct Case {
        const char* home;  // nullptr: unset
        QString expected;
    };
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
    EXPECT_THROW(ClashCoreConst::appSupportPath(), std::logic_error);
    EXPECT_THROW(ClashCoreConst::logPath(), std::logic_error);

    ClashCoreConst::setAppSupportPath(QStringLiteral("/r"));
    EXPECT_EQ(ClashCoreConst::appSupportPath(), QStringLiteral("/r"));
    EXPECT_THROW(ClashCoreConst::setAppSupportPath(QStringLiteral("/other")), std::logic_error);
    EXPECT_EQ(ClashCoreConst::appSupportPath(), QStringLiteral("/r"));
}

TEST_F(ClashCoreConstTest, DerivedPaths) {
    ClashCoreConst::setAppSupportPath(QStringLiteral("/r"));
    EXPECT_EQ(ClashCoreConst::logPath(), QStringLiteral("/r/log"));
    EXPECT_EQ(ClashCoreConst::coreLogPath(), QStringLiteral("/r/log/clash.log"));
    EXPECT_EQ(ClashCoreConst::configPath(), QStringLiteral("/r/config.json"));
    EXPECT_EQ(ClashCoreConst::coreLogPathRelative(), QStringLiteral("log/clash.log"));
    EXPECT_EQ(ClashCoreConst::name(), QStringLiteral("clash-rs"));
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
    const PrivatePath made = ensurePrivateDir(target);
    ASSERT_TRUE(made);
    EXPECT_FALSE(made.tightened);
    EXPECT_EQ(test::modeOf(existing), 0755u) << "folders above the app's own keep their mode";
    EXPECT_EQ(test::modeOf(existing + QStringLiteral("/a")), 0700u);
    EXPECT_EQ(test::modeOf(target), 0700u);

    const PrivatePath again = ensurePrivateDir(target);
    EXPECT_TRUE(again && !again.tightened) << "a second call on a private folder changes nothing";

    ::chmod(QFile::encodeName(target).constData(), 0755);
    const PrivatePath loose = ensurePrivateDir(target + u'/');
    EXPECT_TRUE(loose && loose.tightened);
    EXPECT_EQ(test::modeOf(target), 0700u);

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
    const PrivateFile created = openPrivateFile(file, O_WRONLY);
    ASSERT_GE(created.fd, 0);
    ::close(created.fd);
    EXPECT_EQ(test::modeOf(file), 0600u);

    ::chmod(QFile::encodeName(file).constData(), 0644);
    const PrivateFile loose = openPrivateFile(file, O_WRONLY);
    ASSERT_GE(loose.fd, 0);
    ::close(loose.fd);
    EXPECT_TRUE(loose.path.tightened);
    EXPECT_EQ(test::modeOf(file), 0600u);

    const QString link = home.home() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(file, link));
    const QString fifo = home.home() + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::pair<QString, int> refused[] = {{link, ELOOP}, {fifo, EINVAL}};
    for (const auto& [path, error] : refused) {
        SCOPED_TRACE(path.toStdString());
        const PrivateFile opened = openPrivateFile(path, O_RDONLY);
        EXPECT_EQ(opened.fd, -1);
        EXPECT_EQ(opened.path.error, error);
    }
}

TEST(PrivateFilesTest, FailsWhenAFileIsInTheWay) {
    test::TempHome home;
    QFile blocker(home.home() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(ensurePrivateDir(blocker.fileName()));
    EXPECT_FALSE(ensurePrivateDir(blocker.fileName() + QStringLiteral("/below")));
    EXPECT_FALSE(ensurePrivateDir(QString()));
}

}  // namespace
}  // namespace tolvex
