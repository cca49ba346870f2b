#include "di/exit_signals.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/global_data.h"
#include "common/preferences_store.h"
#include "support/logged_test.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

using ExitSignalsTest = test::LoggedTest;

TEST_F(ExitSignalsTest, EachOfTheThreeSignalsStartsTheExitOnceFromTheEventLoop) {
    struct Case {
        int signal;
        const char* name;
    };
    for (const Case& c : {Case{SIGTERM, "SIGTERM"}, Case{SIGINT, "SIGINT"}, Case{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(c.name);
        int exits = 0;
        const ExitSignals exitSignals([&exits] { ++exits; }, 10s);
        ::raise(c.signal);
        EXPECT_EQ(exits, 0) << "the exit ran inside the handler";
        ASSERT_TRUE(waitUntil([&] { return exits == 1; }));
        EXPECT_TRUE(logText().contains(QString::fromLatin1(c.name) +
                                       QStringLiteral(" received: exiting as the tray's Exit does")))
            << logText().toStdString();
        EXPECT_FALSE(waitUntil([&] { return exits > 1; }, 100ms));
    }
}

class ExitSignalsDeathTest : public test::LoggedTest {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        LoggedTest::SetUp();
    }
};

TEST_F(ExitSignalsDeathTest, ASecondSignalEndsTheProcessAtOnce) {
    EXPECT_EXIT(
        {
            const ExitSignals exitSignals([] {}, 10s);
            ::raise(SIGTERM);
            ::raise(SIGINT);
            waitUntil([] { return false; }, 5s);
            std::exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGINT), "");
}

TEST_F(ExitSignalsDeathTest, AnExitThatOverrunsItsBoundIsCutShortWithThePendingSaveWritten) {
    // The child runs this test again from its start; it finds the folder through its
    // environment, which it inherits.
    static const char* kFolder = "TOLVEX_EXIT_SIGNALS_TEST_FOLDER";
    std::optional<QTemporaryDir> folder;
    if (std::getenv(kFolder) == nullptr) {
        folder.emplace();
        ::setenv(kFolder, folder->path().toLocal8Bit().constData(), 1);
    }
    const QString preferences =
        QDir(QString::fromLocal8Bit(std::getenv(kFolder))).filePath(QStringLiteral("prefs.ini"));
    EXPECT_EXIT(
        {
            PreferencesStore::setInstance(
                std::make_unique<QSettingsPreferencesStore>(preferences));
            GlobalData::resetForTesting();
            GlobalData::appData().autoConnect = true;
            GlobalData::saveAppData();
            // An exit that never ends.
            const ExitSignals exitSignals([] {}, 200ms);
            ::raise(SIGHUP);
            waitUntil([] { return false; }, 5s);
            std::exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGHUP), "");
    ::unsetenv(kFolder);

    const QString stored = QSettingsPreferencesStore(preferences)
                               .getString(GlobalData::kAppDataKey)
                               .value_or(QString());
    EXPECT_TRUE(stored.contains(u"\"autoConnect\":true")) << stored.toStdString();
}

}  // namespace
}  // namespace tolvex
