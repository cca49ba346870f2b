#pragma once

#include <vector>

#include <QString>

#include "channel/clash_core_client.h"
#include "support/fake_networksetup.h"
#include "support/stand_in_program.h"
#include "support/test_support.h"

namespace tolvex::test {

// What the app stands on when a user starts it on this machine, with nothing stored yet: a
// fresh HOME and XDG_CONFIG_HOME, the stand-in backend program with the demo's script (its
// first endpoint the app's backend, its second the public IP services), the stand-in core as
// the core library, the fake network settings tool holding the user's network services, and no
// privileged helper. The backend's sign-in answers a guest until acceptEmailSignIn().
//
// The build settings of the product name the service's real endpoints; these are what the
// environment moves, through the facades' test seams, before the app starts.
class AppEnvironment {
public:
    struct Options {
        std::vector<FakeService> networkServices;
        // The core client's waits; the product's unless a soak shortens them.
        ClashCoreClient::Timing timing;
    };

    // The node a guest can connect to: level 0, in Germany.
    static constexpr qint64 kGuestNodeId = 104;
    static inline const QString kEmail = QStringLiteral("demo@tolvex.example");

    // Throws std::runtime_error when a part cannot be brought up.
    explicit AppEnvironment(Options options);
    ~AppEnvironment();
    AppEnvironment(const AppEnvironment&) = delete;
    AppEnvironment& operator=(const AppEnvironment&) = delete;

    FakeNetworksetup& networksetup() { return _networksetup; }
    const std::vector<FakeService>& userServices() const { return _userServices; }
    QString home() const { return _home.home(); }
    // Where the app keeps its preferences.
    QString preferencesPath() const;

    // Every later connect gets a configuration whose core listens on a free loopback port.
    void scriptNodeConfig();
    // The port of the latest configuration's core controller.
    quint16 lastControllerPort() const { return _controllerPort; }
    // From now on the backend signs in the demo's registered account.
    void acceptEmailSignIn();
    // What the app's backend heard on `path`.
    QList<RecordedRequest> requestsTo(const QByteArray& path) const;

private:
    TempHome _home;
    ScopedEnvironmentVariable _configHome;
    FakeNetworksetup _networksetup;
    std::vector<FakeService> _userServices;
    StandInProgram _backend;
    QTemporaryDir _noHelper;
    quint16 _controllerPort = 0;
};

}  // namespace tolvex::test
