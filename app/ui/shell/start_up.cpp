#include "ui/shell/start_up.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include "channel/clash_core_client.h"
#include "channel/clashrust_ffi.h"
#include "channel/core_observability.h"
#include "common/allocator_setup.h"
#include "common/app_logger.h"
#include "common/async.h"
#include "common/child_process_group.h"
#include "common/clash_const.h"
#include "common/global_data.h"
#include "common/network_managers.h"
#include "common/preferences_store.h"
#include "common/private_files.h"
#include "di/app_exit.h"
#include "di/exit_signals.h"
#include "di/service_registry.h"
#include "generated/l10n.h"
#include "http/auth_interceptor.h"
#include "model/base_resp.h"
#include "platform/linux_platform_services.h"
#include "platform/platform.h"
#include "services/api_endpoint_resolver.h"
#include "services/system_proxy_service.h"
#include "ui/shell/screenshot_tour.h"
#include "ui/style/app_fonts.h"
#include "ui/widgets/share_sheet.h"

namespace tolvex {
namespace start_up_ {
namespace {

void sayOnStderr(const QString& text) {
    std::fprintf(stderr, "Tolvex: %s\n", text.toLocal8Bit().constData());
}

// What preparing the process had to repair before the log was open.
QStringList& repairsBeforeTheLog() {
    static QStringList repairs;
    return repairs;
}

void openLog() {
    if (!AppLogger::init()) {
        sayOnStderr(QStringLiteral("the log cannot be opened in %1; going on without a log")
                        .arg(ClashCoreConst::logPath()));
    }
    AppLogger::install();
    AppLogger::info(QStringLiteral("app start"));
    for (const QString& repair : std::exchange(repairsBeforeTheLog(), {})) {
        AppLogger::warn(repair);
    }
}

void checkCoreLibrary() {
    const QStringList candidates = ClashrustFfi::candidateLibraryPaths();
    if (std::none_of(candidates.begin(), candidates.end(),
                     [](const QString& path) { return QFile::exists(path); })) {
        AppLogger::core(QStringLiteral("clashrust FFI library not found near executable; connect "
                                       "will surface the error if it stays missing."),
                        AppLogLevel::warn);
    }
}

void setUpLaunchAtLogin() {
    const PackageDetails package = Platform::packageInfo().details();
    Platform::launchAtLogin().setUp(package.appName, QCoreApplication::applicationFilePath());
}

}  // namespace
}  // namespace start_up_

std::unique_ptr<PreferencesStore> openPreferences() {
    auto store = std::make_unique<QSettingsPreferencesStore>();
    start_up_::repairsBeforeTheLog() << store->repairs();
    const QString problem = store->problem();
    if (problem.isEmpty()) {
        return store;
    }
    start_up_::sayOnStderr(
        QStringLiteral("the preferences cannot be used (%1); going on from defaults, "
                       "which are not kept")
            .arg(problem));
    return std::make_unique<InMemoryPreferencesStore>();
}

void prepareProcess() {
    giveLargeBlocksBackWhenFreed();
    ClashCoreConst::setAppSupportPath(ClashCoreConst::runtimeDir());
    const PrivatePath runtime = ensurePrivateDir(ClashCoreConst::appSupportPath());
    if (!runtime) {
        start_up_::sayOnStderr(
            QStringLiteral("the runtime folder %1 cannot be used (%2); files the app keeps "
                           "there will fail")
                .arg(ClashCoreConst::appSupportPath(), runtime.why()));
    } else if (runtime.tightened) {
        start_up_::repairsBeforeTheLog() << tightenedNotice(ClashCoreConst::appSupportPath());
    }
    PreferencesStore::setInstance(openPreferences());
    Platform::install(linuxPlatformServices(
        [](SystemOpener& opener) { return std::make_unique<LinuxShareSheet>(opener); }));
}

StartUp::StartUp(StartUpOptions options) : _options(std::move(options)) {
    _steps.bindToolkit = [] {
        AppFonts::install();
        // The window only hides when it is closed; the tray's Exit ends the app.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        installLocalizedTextHooks();
        installControllerHooks();
    };
    _steps.openLog = &start_up_::openLog;
    _steps.routeCoreEvents = [] {
        CoreObservability::setAppLogSink(
            [](const QString& line) { AppLogger::core(line, AppLogLevel::info); });
    };
    _steps.registerRecordReaders = &initJsonConverters;
    _steps.loadAppState = &GlobalData::init;
    _steps.prepareEndpoint = &ApiEndpointResolver::initialize;
    // A missing library is only a warning; the first connect reports it.
    _steps.bindCore = []() -> QCoro::Task<> { co_await ClashCoreClient::initBinary(); };
    _steps.startRootView = [this] {
        _app = std::make_unique<TolApp>(std::move(_options.seams));
        if (!_options.shotsFolder.isEmpty()) {
            _tour = std::make_unique<ScreenshotTour>(_options.shotsFolder, _app->endProcess());
            _tour->follow(*_app);
        }
        _app->start();
    };
    _steps.setUpLaunchAtLogin = &start_up_::setUpLaunchAtLogin;
    _steps.checkCoreLibrary = &start_up_::checkCoreLibrary;
    _steps.setUpWindow = [this] { _app->setUpWindow(); };
}

StartUp::~StartUp() = default;

void StartUp::begin() {
    // From the first moment: a signal during start-up still ends the app as Exit does.
    _signals = std::make_unique<ExitSignals>([this] {
        if (_app) {
            _app->exit();
        } else {
            startDetached(exitApp(), QStringLiteral("exitApp failed"));
        }
    });
    startDetached(body(), QStringLiteral("Unhandled exception"));
}

QCoro::Task<> StartUp::body() {
    _steps.bindToolkit();
    _steps.openLog();
    _steps.routeCoreEvents();
    _steps.registerRecordReaders();
    co_await _steps.loadAppState();
    co_await _steps.prepareEndpoint();
    co_await _steps.bindCore();
    _steps.startRootView();
    _steps.setUpLaunchAtLogin();
    _steps.checkCoreLibrary();
    _steps.setUpWindow();
}

void StartUp::end() {
    _tour.reset();
    _app.reset();
    // The exit waited already; a loop ended another way has not. Before the network work ends:
    // the steps still need it to end.
    QCoro::waitFor(waitForNodeControllerSteps());
    // Its turn comes after every apply and restore under way, the start-up's restore of an
    // earlier run's settings among them, which hold on to the service; it puts back what is
    // still applied.
    if (auto* proxy = ServiceRegistry::instance().find<SystemProxyService>()) {
        QCoro::waitFor(proxy->restoreSystemProxy());
    }
    // Work still on the network fails as cancelled now, while the controllers it belongs to
    // still stand. What that failure starts in turn never runs: the loop turns no more.
    NetworkManagers::endAll();
    ServiceRegistry::instance().clear();
    AuthInterceptor::setGuestSignIn({});
    // Their objects (an opener still running among them) go while Qt still stands.
    Platform::install({});
    // A run of the network settings tool still going belongs to work that never resumes to
    // wait for it or kill it: left, its command would change the system proxy after the app.
    ChildProcessGroup::killAll();
}

}  // namespace tolvex
