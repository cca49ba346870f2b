/*
 * Sets up and tears down the process-wide state that a road test runs on. The constructor works in
 * a fixed order: it settles HOME first (a given one through an environment variable, or a fresh
 * temporary one), then the fake networksetup and, when asked, the test daemon, then the runtime
 * folder, the log, the preferences and the global data, and last the endpoint resolver, the core
 * library folder, the core timing and the helper client. The destructor stops any core the app
 * started itself and only then resets each facade and closes the log.
 */
#include "road/road_environment.h"

#include <stdexcept>

#include <unistd.h>

#include <QDir>
#include <QFile>

#include "channel/clashrust_ffi.h"
#include "channel/core_observability.h"
#include "channel/mac_helper_client.h"
#include "common/app_logger.h"
#include "common/clash_const.h"
#include "common/global_data.h"
#include "common/preferences_store.h"
#include "http/app_http.h"
#include "http/auth_interceptor.h"
#include "model/base_resp.h"
#include "services/api_endpoint_resolver.h"
#include "support/core_client_seams.h"
#include "support/stand_in_core.h"

namespace tolvex::test {
namespace {

using namespace std::chrono_literals;

// Builds one proxy setting of the fake tool, enabled (on) or disabled (off), at the given server
// and port.
FakeProxy on(const char* server, int port) {
    return {.enabled = true, .server = QString::fromLatin1(server), .port = port};
}

FakeProxy off(const char* server, int port) {
    return {.enabled = false, .server = QString::fromLatin1(server), .port = port};
}

}  // namespace

// Wi-Fi has its web and secure-web proxies on, SOCKS off and a PAC URL; Thunderbolt Ethernet has
// all three off; Bluetooth PAN is a disabled service with a web proxy on, so a test can check that
// it is left untouched.
std::vector<FakeService> RoadEnvironment::defaultNetworkServices() {
    return {
        {.name = QStringLiteral("Wi-Fi"),
         .web = on("proxy.corp", 8080),
         .secureWeb = on("secure.corp", 8443),
         .socks = off("socks.corp", 1080),
         .autoProxyEnabled = true,
         .autoProxyUrl = QStringLiteral("http://pac.corp/proxy.pac")},
        {.name = QStringLiteral("Thunderbolt Ethernet"),
         .web = off("old.proxy", 3128),
         .secureWeb = off("old.proxy", 3129),
         .socks = off("old.proxy", 1081)},
        {.name = QStringLiteral("Bluetooth PAN"), .enabled = false, .web = on("bt.proxy", 8000)},
    };
}

RoadEnvironment::RoadEnvironment(Options options) {
    // HOME comes first because the runtime folder, the log and the preferences below are all
    // placed under it; a given home is only set as HOME and stays the caller's, while otherwise a
    // TempHome is made.
    if (options.home) {
        _givenHome.emplace("HOME", QFile::encodeName(*options.home));
    } else {
        _home.emplace();
    }
    _userServices = options.networkServices;
    // A caller's folder is read back, so userServices() reports what is already there; otherwise a
    // fresh tool is seeded with the options' services.
    if (options.networksetupFolder) {
        _networksetup = std::make_unique<FakeNetworksetup>(*options.networksetupFolder);
        _userServices = _networksetup->services();
    } else {
        _networksetup = std::make_unique<FakeNetworksetup>();
        _networksetup->setServices(_userServices);
    }
    // The core is installed into _coreLibraries for the daemon, which admits this process's uid; a
    // daemon that never listens throws with its stderr.
    if (options.daemon) {
        _coreLibraries.emplace();
        _daemon.emplace(helper::test::TestDaemon::Options{
            .core_lib_dir = helper::test::install_core(*_coreLibraries),
            .allowed_uid = ::getuid(),
            .start_wait = options.daemonStartWait});
        if (!_daemon->wait_listening()) {
            throw std::runtime_error("the test daemon did not come up: " + _daemon->stderr_text());
        }
    }

    // What start-up fixes before anything else runs.
    _runtimeDir = useRuntimeDirUnderHome();
    if (!AppLogger::init()) {
        throw std::runtime_error("the app log cannot be opened");
    }
    CoreObservability::setAppLogSink([](const QString& line) { AppLogger::core(line); });
    // A given home keeps its preferences on disk in Tolvex.conf, so a later run with the same HOME
    // reads them back; otherwise they live in memory and end with this object.
    if (options.home) {
        PreferencesStore::setInstance(std::make_unique<QSettingsPreferencesStore>(
            QDir(*options.home).filePath(QStringLiteral("Tolvex.conf"))));
    } else {
        PreferencesStore::setInstance(std::make_unique<InMemoryPreferencesStore>());
    }
    GlobalData::resetForTesting();
    initJsonConverters();

    // What the build settings fix in the product.
    ApiEndpointResolver::resetForTesting();
    // _backend is a member and is already built here, so its three origins are ready to be
    // installed as candidates.
    ApiEndpointResolver::setCandidatesForTesting(_backend.candidates());
    ClashrustFfi::setLibraryDirForTesting(standInCoreDir());
    ClashCoreClient::setTimingForTesting(options.timing);
    // The caller's socket returns early, so no socket path below is chosen, and _callersDaemon
    // makes the destructor skip stopVPN.
    if (options.helperSocket) {
        _callersDaemon = true;
        // The caller's daemon runs as root, as the product's does.
        MacHelperClient::setForTesting(
            {.rpc = {.socketPath = *options.helperSocket, .defaultTimeout = 20s, .trustedPeerUid = 0},
             .startTimeout = 60s});
        return;
    }
    // Without a daemon the client is pointed at helper.sock inside an empty temporary folder,
    // where nothing listens.
    const QString socketPath = _daemon ? QString::fromStdString(_daemon->socket_path().string())
                                       : _noDaemon.filePath(QStringLiteral("helper.sock"));
    useHelperAt(socketPath);
}

QString RoadEnvironment::coreLogPath() const {
    return _daemon ? QString::fromStdString((_daemon->work_dir() / "log" / "clash.log").string())
                   : ClashCoreConst::coreLogPath();
}

RoadEnvironment::~RoadEnvironment() {
    // No core may outlive the road: the daemon's goes with its process, the app's would not.
    // The caller's daemon and what it runs are the caller's, and the app's own core ends with
    // the program that road runs in.
    if (!_callersDaemon) {
        // The core is stopped first, while the core client and helper facades it needs are still
        // set.
        runTask(ClashCoreClient::stopVPN());
    }
    ClashCoreClient::resetForTesting();
    MacHelperClient::resetForTesting();
    ClashrustFfi::setLibraryDirForTesting({});
    AppHttp::resetForTesting();
    AuthInterceptor::setGuestSignIn({});
    ApiEndpointResolver::resetForTesting();
    GlobalData::resetForTesting();
    PreferencesStore::setInstance(nullptr);
    // The sink is cleared before the logger closes, so no core line is written to a closed log.
    CoreObservability::setAppLogSink({});
    AppLogger::closeForTesting();
    ClashCoreConst::resetForTesting();
}

}  // namespace tolvex::test
