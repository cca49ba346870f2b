#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QTemporaryDir>

#include "channel/clash_core_client.h"
#include "helper_test_support.h"
#include "road/road_backend.h"
#include "support/fake_networksetup.h"
#include "support/test_support.h"

namespace tolvex::test {

// What the engine of the app stands on during one road test, set up the way the shipped app's
// build settings and start-up fix it, but all on this machine: a temporary HOME with the runtime
// folder and the log, preferences in memory, the record converters, the backend's endpoint
// candidates, the stand-in core as the core library, the fake network settings tool with its
// services, and, when asked, the test daemon with the stand-in core as the privileged helper.
// Without the daemon the helper client looks for a socket that nothing serves.
//
// Every process-wide facade is put back when the object goes, after any core still running has
// been stopped. For the event loop's thread; one at a time.
class RoadEnvironment {
public:
    struct Options {
        bool daemon = false;
        // The core client's waits; the product's unless a test shortens them.
        ClashCoreClient::Timing timing;
        // How long the daemon waits before it answers a start; the product's by default.
        std::chrono::milliseconds daemonStartWait{1500};
        std::vector<FakeService> networkServices = defaultNetworkServices();
        // Instead of a daemon of the road's own: the socket of one the caller runs as root (the
        // app then is another user's, the road's program in a process of its own).
        std::optional<QString> helperSocket;
        // Instead of a fresh HOME: this one, kept by the caller, with the preferences on disk in
        // it, so that a later run with the same HOME finds what this one left.
        std::optional<QString> home;
        // Instead of a fresh fake tool: the one whose folder the caller made and keeps; its
        // services are left as they are.
        std::optional<QString> networksetupFolder;
    };

    // Two enabled services with proxies of the user's own (one in use, one kept switched off)
    // and a disabled one that the app must leave alone.
    static std::vector<FakeService> defaultNetworkServices();

    // Throws std::runtime_error when a part cannot be brought up.
    explicit RoadEnvironment(Options options);
    ~RoadEnvironment();
    RoadEnvironment(const RoadEnvironment&) = delete;
    RoadEnvironment& operator=(const RoadEnvironment&) = delete;

    RoadBackend& backend() { return _backend; }
    FakeNetworksetup& networksetup() { return *_networksetup; }
    // The network services as the user had them before the app ran.
    const std::vector<FakeService>& userServices() const { return _userServices; }
    // None without a daemon.
    helper::test::TestDaemon* daemon() { return _daemon ? &*_daemon : nullptr; }

    QString runtimeDir() const { return _runtimeDir; }
    // Where the running core writes its log: the daemon's folder, or the app's log folder.
    QString coreLogPath() const;

private:
    std::optional<TempHome> _home;
    std::optional<ScopedEnvironmentVariable> _givenHome;
    QString _runtimeDir;
    RoadBackend _backend;
    std::unique_ptr<FakeNetworksetup> _networksetup;
    std::vector<FakeService> _userServices;
    std::optional<helper::test::TempDir> _coreLibraries;
    std::optional<helper::test::TestDaemon> _daemon;
    // Where the helper client looks when no daemon runs.
    QTemporaryDir _noDaemon;
    bool _callersDaemon = false;
};

}  // namespace tolvex::test
