#include "common/clash_const.h"

#include <stdexcept>

#include <sys/stat.h>

#include <QDir>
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

TEST(PrivateFilesTest, CreatesMissingFoldersForTheOwnerOnly) {
    test::TempHome home;
    const QString existing = home.home() + QStringLiteral("/existing");
    ASSERT_TRUE(QDir().mkpath(existing));
    ::chmod(QFile::encodeName(existing).constData(), 0755);

    const QString target = existing + QStringLiteral("/a/b");
    ASSERT_TRUE(ensurePrivateDir(target));
    ASSERT_TRUE(ensurePrivateDir(target)) << "a second call on an existing folder succeeds";

    auto mode = [](const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode(existing), 0755u) << "folders that existed keep their mode";
    EXPECT_EQ(mode(existing + QStringLiteral("/a")), 0700u);
    EXPECT_EQ(mode(target), 0700u);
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
