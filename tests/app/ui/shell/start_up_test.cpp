#include "ui/shell/start_up.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include "common/app_logger.h"
#include "common/clash_const.h"
#include "common/global_data.h"
#include "common/preferences_store.h"
#include "common/private_files.h"
#include "controller/node_controller.h"
#include "di/service_registry.h"
#include "platform/platform.h"
#include "services/api_endpoint_resolver.h"
#include "services/networksetup_tool.h"
#include "services/system_proxy_service.h"
#include "support/controllers/controller_test_base.h"
#include "support/free_port.h"
#include "support/test_support.h"

namespace tolvex {
namespace start_up_test_ {
namespace {

using namespace std::chrono_literals;
using test::FakeProxy;
using test::FakeService;
using test::waitUntil;

// The whole start-up body against the stand-in backend, with the platform's fakes, the fake
// network settings tool and the test's timers; no core library lies beside the test program.
class StartUpTest : public test::ControllerTestBase {
protected:
    void SetUp() override {
        ControllerTestBase::SetUp();
        _networksetup.setServices({FakeService{
            .name = QStringLiteral("Wi-Fi"), .web = _own, .secureWeb = _own, .socks = _own}});
    }
    void TearDown() override {
        if (!_ended) {
            endTheApp();
        }
        ControllerTestBase::TearDown();
    }

    // What main does after the event loop, once what the body started without waiting is done.
    void endTheApp() {
        _ended = true;
        if (auto* nodes = ServiceRegistry::instance().find<NodeController>()) {
            waitUntil([nodes] { return nodes->settled(); });
        }
        // The endpoint race that the body started without waiting: joined while it runs, at
        // once after it (the next race is not due yet). Its waiters, the body's among them,
        // resume on a later turn of the loop, which must come before the end.
        test::runTask(ApiEndpointResolver::race());
        QCoreApplication::processEvents();
        if (_startUp) {
            _startUp->end();
        }
    }

    StartUp& makeStartUp() {
        TolAppSeams seams;
        seams.services = serviceSeams();
        seams.trayAvailable = [] { return true; };
        _startUp = std::make_unique<StartUp>(StartUpOptions{.seams = std::move(seams)});
        return *_startUp;
    }
    bool readyAndSettled() {
        return waitUntil(
            [this] {
                auto* nodes = ServiceRegistry::instance().find<NodeController>();
                return _startUp->app() != nullptr && _startUp->app()->ready() && nodes &&
                       nodes->settled();
            },
            20s);
    }

    const FakeProxy _own{.server = QStringLiteral("proxy.example"), .port = 3128};
    std::unique_ptr<StartUp> _startUp;
    bool _ended = false;
};

TEST_F(StartUpTest, TheBodyRunsItsStepsInOrderAwaitingThoseItWaitsFor) {
    StartUp& startUp = makeStartUp();
    std::vector<QString> order;
    StartUp::Steps& steps = startUp.steps();
    const auto note = [&order](std::function<void()>& step, const char* name) {
        step = [&order, name, inner = step] {
            order.push_back(QString::fromLatin1(name));
            inner();
        };
    };
    const auto noteAwaited = [&order](std::function<QCoro::Task<>()>& step, const char* name) {
        step = [&order, name, inner = step]() -> QCoro::Task<> {
            order.push_back(QString::fromLatin1(name));
            // A step that is not waited for is overtaken by the steps after it, which start
            // at once.
            co_await QCoro::sleepFor(0ms);  // past one turn of the loop
            co_await inner();
            order.push_back(QString::fromLatin1(name) + QStringLiteral(" done"));
        };
    };
    note(steps.bindToolkit, "bindToolkit");
    note(steps.openLog, "openLog");
    note(steps.routeCoreEvents, "routeCoreEvents");
    note(steps.registerRecordReaders, "registerRecordReaders");
    noteAwaited(steps.loadAppState, "loadAppState");
    noteAwaited(steps.prepareEndpoint, "prepareEndpoint");
    noteAwaited(steps.bindCore, "bindCore");
    note(steps.startRootView, "startRootView");
    note(steps.setUpLaunchAtLogin, "setUpLaunchAtLogin");
    note(steps.checkCoreLibrary, "checkCoreLibrary");
    note(steps.setUpWindow, "setUpWindow");

    startUp.begin();
    ASSERT_TRUE(readyAndSettled());

    EXPECT_EQ(order, (std::vector<QString>{
                         QStringLiteral("bindToolkit"), QStringLiteral("openLog"),
                         QStringLiteral("routeCoreEvents"), QStringLiteral("registerRecordReaders"),
                         QStringLiteral("loadAppState"), QStringLiteral("loadAppState done"),
                         QStringLiteral("prepareEndpoint"), QStringLiteral("prepareEndpoint done"),
                         QStringLiteral("bindCore"), QStringLiteral("bindCore done"),
                         QStringLiteral("startRootView"), QStringLiteral("setUpLaunchAtLogin"),
                         QStringLiteral("checkCoreLibrary"), QStringLiteral("setUpWindow")}));
    // What the steps did.
    EXPECT_EQ(logLines(QStringLiteral("app start")), QStringList(QStringLiteral("INFO app start")));
    EXPECT_EQ(logLines(QStringLiteral("clashrust FFI library not found near executable")).size(),
              1);
    EXPECT_EQ(_platform.record().loginItemName, QStringLiteral("Tolvex"));
    EXPECT_EQ(_platform.record().loginItemPath, QCoreApplication::applicationFilePath());
    EXPECT_TRUE(_platform.record().loginItemChanges.empty());
    EXPECT_TRUE(startUp.app()->window().isVisible());
    EXPECT_EQ(startUp.app()->window().windowTitle(), QStringLiteral("Tolvex"));
}

TEST_F(StartUpTest, WhatEscapesTheBodyIsLoggedAsUnhandled) {
    StartUp& startUp = makeStartUp();
    startUp.steps().bindCore = []() -> QCoro::Task<> {
        throw std::runtime_error("the binding broke");
        co_return;
    };
    startUp.begin();
    EXPECT_TRUE(
        waitUntil([this] { return !logLines(QStringLiteral("Unhandled exception")).isEmpty(); }));
    EXPECT_EQ(logLines(QStringLiteral("Unhandled exception")),
              QStringList(QStringLiteral("ERROR Unhandled exception: the binding broke")));
}

TEST_F(StartUpTest, ALogThatCannotBeOpenedIsSaidOnStderrAndStartUpGoesOn) {
    AppLogger::closeForTesting();
    QDir(ClashCoreConst::logPath()).removeRecursively();
    QFile blocker(ClashCoreConst::logPath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    ::testing::internal::CaptureStderr();
    makeStartUp().begin();
    const bool ready = readyAndSettled();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ready);
    EXPECT_NE(said.find("Tolvex: the log cannot be opened in " +
                        ClashCoreConst::logPath().toStdString() + "; going on without a log"),
              std::string::npos)
        << said;
}

TEST_F(StartUpTest, ASystemProxyThatACrashedRunLeftIsPutBack) {
    {
        // A run that applied the proxy to a core that is gone, and never restored it.
        SystemProxyService crashed(_networksetup.tool());
        test::runTask(crashed.applySystemProxy(test::freeLoopbackPort()));
    }
    ASSERT_NE(_networksetup.service(QStringLiteral("Wi-Fi")).web, _own);

    makeStartUp().begin();
    ASSERT_TRUE(readyAndSettled());
    EXPECT_TRUE(
        waitUntil([this] { return _networksetup.service(QStringLiteral("Wi-Fi")).web == _own; }));
    EXPECT_EQ(logLines(QStringLiteral("An earlier run left the system proxy applied")).size(), 1);
}

// Every wait of the end is bounded, and a run of the tool that none of them covered is still
// going when the process ends: the coroutine that would kill it at its own bound never resumes,
// and the command would finish after the app, over the settings the next start put back.
TEST_F(StartUpTest, TheRunsOfTheToolStillGoingEndWithTheApp) {
    makeStartUp().begin();
    ASSERT_TRUE(readyAndSettled());
    const std::vector<FakeService> before = _networksetup.services();
    _networksetup.addRule(QStringLiteral("-setwebproxy"), QStringLiteral("gate"), {},
                          QStringLiteral("late"));
    // Longer than any wait of this test: only the end can stop the run.
    const NetworksetupTool tool = _networksetup.tool(10min);
    const QStringList command = {QStringLiteral("-setwebproxy"), QStringLiteral("Wi-Fi"),
                                 QStringLiteral("127.0.0.1"), QStringLiteral("7890")};
    QCoro::Task<QString> late = tool.runApplyCommand(command);
    ASSERT_TRUE(waitUntil([&] { return _networksetup.calls().contains(command); }));

    endTheApp();

    _networksetup.openGate(QStringLiteral("late"));
    EXPECT_TRUE(waitUntil([this] { return _networksetup.runningProcesses().isEmpty(); }))
        << "left running: " << ::testing::PrintToString(_networksetup.runningProcesses());
    EXPECT_EQ(_networksetup.services(), before);
    // Here, unlike in the app, the loop turns on and the run learns how it ended.
    EXPECT_THROW(test::runTask(std::move(late)), NetworksetupError);
}

TEST(Preferences, AStoreThatCannotServeGivesWayToDefaultsInMemory) {
    QTemporaryDir config;
    test::ScopedEnvironmentVariable where("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // The settings file's place is taken by a folder.
    ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("com.tolvex/Tolvex.conf")));

    ::testing::internal::CaptureStderr();
    const std::unique_ptr<PreferencesStore> store = openPreferences();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(dynamic_cast<InMemoryPreferencesStore*>(store.get()), nullptr);
    EXPECT_NE(said.find("Tolvex: the preferences cannot be used ("), std::string::npos) << said;
    EXPECT_NE(said.find("Tolvex.conf is not a file this user can read and write); going on from "
                        "defaults, which are not kept"),
              std::string::npos)
        << said;

    QDir(config.filePath(QStringLiteral("com.tolvex"))).removeRecursively();
    ::testing::internal::CaptureStderr();
    const std::unique_ptr<PreferencesStore> usable = openPreferences();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(dynamic_cast<QSettingsPreferencesStore*>(usable.get()), nullptr);
    EXPECT_TRUE(QFile::exists(config.filePath(QStringLiteral("com.tolvex/Tolvex.conf"))));
}

TEST(Preparation, TheRuntimeFolderThePreferencesAndThePlatformStandBeforeTheStateLoads) {
    test::TempHome home;
    QTemporaryDir config;
    test::ScopedEnvironmentVariable where("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    {
        QSettingsPreferencesStore earlier(
            config.filePath(QStringLiteral("com.tolvex/Tolvex.conf")));
        earlier.setString(GlobalData::kAppDataKey, QStringLiteral(R"({"currentLocale":"ar"})"));
    }

    // Left open to others by an earlier version or another program.
    const QString settingsFolder = config.filePath(QStringLiteral("com.tolvex"));
    ASSERT_EQ(::chmod(QFile::encodeName(settingsFolder).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkpath(ClashCoreConst::runtimeDir()));
    ASSERT_EQ(::chmod(QFile::encodeName(ClashCoreConst::runtimeDir()).constData(), 0755), 0);

    prepareProcess();
    test::runTask(GlobalData::init());

    EXPECT_EQ(ClashCoreConst::appSupportPath(), ClashCoreConst::runtimeDir());
    EXPECT_EQ(test::modeOf(ClashCoreConst::appSupportPath()), 0700u);
    EXPECT_EQ(test::modeOf(settingsFolder), 0700u);
    EXPECT_EQ(GlobalData::appData().currentLocale, QStringLiteral("ar"));
    EXPECT_EQ(Platform::packageInfo().details().appName, QStringLiteral("Tolvex"));

    // What was put right before the log was open is logged as soon as it is.
    StartUp(StartUpOptions{}).steps().openLog();
    const QString log =
        QString::fromUtf8(test::readFile(ClashCoreConst::logPath() + QStringLiteral("/app.log")));
    const qsizetype start = log.indexOf(QStringLiteral("INFO app start\n"));
    EXPECT_GE(start, 0) << log.toStdString();
    EXPECT_GT(
        log.indexOf(QStringLiteral("WARN ") + tightenedNotice(ClashCoreConst::appSupportPath())),
        start)
        << log.toStdString();
    EXPECT_GT(log.indexOf(QStringLiteral("WARN ") + tightenedNotice(settingsFolder)), start);
    AppLogger::closeForTesting();
    Platform::resetForTesting();
    PreferencesStore::setInstance(nullptr);
    GlobalData::resetForTesting();
    ClashCoreConst::resetForTesting();
}

}  // namespace
}  // namespace start_up_test_
}  // namespace tolvex
