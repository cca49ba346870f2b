#include "di/exit_signals.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <vector>

#include <fcntl.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/async.h"
#include "common/global_data.h"
#include "common/preferences_store.h"
#include "di/app_exit.h"
#include "di/service_registry.h"
#include "services/system_proxy_service.h"
#include "support/fake_networksetup.h"
#include "support/free_port.h"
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

// How the process ends while the network settings tool still runs a command for it.
struct EndWithTheToolRunning {
    const char* name;
    std::vector<int> sent;
    std::chrono::milliseconds bound;
    // The tool hands its work to a child of its own, which killing the tool alone leaves.
    bool toolUnderAScript;
};

void PrintTo(const EndWithTheToolRunning& end, std::ostream* out) {
    *out << end.name;
}

class ExitSignalsToolTest : public ExitSignalsDeathTest,
                            public ::testing::WithParamInterface<EndWithTheToolRunning> {};

// In the child: a tool left running must not hold the death test's own pipe, or the parent's
// wait would end only with the tool.
void closeOnExecFromThreeUp() {
    for (const QString& entry :
         QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
        const int fd = entry.toInt();
        if (fd > 2) {
            ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
        }
    }
}

// The exit's restore waits for its turn behind an apply whose command the tool has not
// finished when the process ends. Left running, that command would finish after the app, when
// the next start has already put the user's settings back, and point the service at a port
// that no core holds.
TEST_P(ExitSignalsToolTest, TheRunsOfTheToolEndWithTheProcess) {
    const EndWithTheToolRunning& end = GetParam();
    const QString command = QStringLiteral("-setwebproxy");
    // The child runs this test again from its start and works on the parent's fake, which it
    // finds through its environment.
    static const char* kFolder = "TOLVEX_EXIT_SIGNALS_TEST_TOOL";
    std::optional<test::FakeNetworksetup> made;
    if (std::getenv(kFolder) == nullptr) {
        made.emplace();
        const test::FakeProxy own{.server = QStringLiteral("proxy.example"), .port = 3128};
        made->setServices({{.name = QStringLiteral("Wi-Fi"), .web = own, .secureWeb = own}});
        made->addRule(command, QStringLiteral("gate"), {}, QStringLiteral("late"));
        if (end.toolUnderAScript) {
            made->installToolUnderAScript();
        }
        ::setenv(kFolder, QFile::encodeName(made->folder()).constData(), 1);
    }
    test::FakeNetworksetup fake(QFile::decodeName(std::getenv(kFolder)));
    const QString preferences = QDir(fake.folder()).filePath(QStringLiteral("prefs.ini"));
    const std::vector<test::FakeService> before = fake.services();

    EXPECT_EXIT(
        {
            closeOnExecFromThreeUp();
            PreferencesStore::setInstance(
                std::make_unique<QSettingsPreferencesStore>(preferences));
            auto* proxy = ServiceRegistry::instance().put(
                std::make_unique<SystemProxyService>(fake.tool()));
            startDetached(proxy->applySystemProxy(test::freeLoopbackPort()),
                          QStringLiteral("apply"));
            // The apply's command has started and waits at the gate.
            if (!waitUntil([&] {
                    const QList<QStringList> calls = fake.calls();
                    return !calls.isEmpty() && calls.last().value(0) == command;
                })) {
                std::exit(2);
            }
            const ExitSignals exitSignals(
                [] { startDetached(exitApp([](int) {}), QStringLiteral("exit")); }, end.bound);
            for (const int signal : end.sent) {
                ::raise(signal);
            }
            waitUntil([] { return false; }, 10s);
            std::exit(0);
        },
        ::testing::ExitedWithCode(128 + end.sent.back()), "");
    ::unsetenv(kFolder);
    // The gate holds only the command that was left running.
    fake.clearRules();

    // The next start finds what the exit could not put back.
    PreferencesStore::setInstance(std::make_unique<QSettingsPreferencesStore>(preferences));
    {
        SystemProxyService next(fake.tool());
        test::runTask(next.restoreLeftoverSystemProxy());
    }
    PreferencesStore::setInstance(nullptr);
    ASSERT_EQ(fake.services(), before);

    // Whatever still ran the command would go on now.
    fake.openGate(QStringLiteral("late"));
    EXPECT_TRUE(waitUntil([&] { return fake.runningProcesses().isEmpty(); }))
        << "left running: " << ::testing::PrintToString(fake.runningProcesses());
    EXPECT_EQ(fake.services(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ExitSignalsToolTest,
    ::testing::Values(
        EndWithTheToolRunning{"the exit overruns its bound", {SIGTERM}, 200ms, false},
        EndWithTheToolRunning{"a second signal", {SIGTERM, SIGINT}, 10s, false},
        EndWithTheToolRunning{"the tool's work in a child of its own", {SIGHUP}, 200ms, true}));

}  // namespace
}  // namespace tolvex
