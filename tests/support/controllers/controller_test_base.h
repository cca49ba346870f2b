#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>

#include "common/json.h"
#include "di/service_locator.h"
#include "generated/localization_scope.h"
#include "services/node_ping_service.h"
#include "services/traffic_monitor_service.h"
#include "support/controllers/fake_platform.h"
#include "support/controllers/recording_shell.h"
#include "support/fake_networksetup.h"
#include "support/manual_timers.h"
#include "support/single_backend_test_base.h"

namespace tolvex::test {

// For tests of the app-wide controllers: the backend client against one stand-in endpoint, the
// platform's fakes, a shell and a toast presenter that record, the root navigator's context
// with the English texts, and the public IP lookup's services refusing at once (so the lookup
// asks the backend). The registry is emptied and the hooks dropped afterwards.
class ControllerTestBase : public SingleBackendTestBase {
protected:
    void SetUp() override;
    void TearDown() override;

    // The engine's services in the registry, with the fake network settings tool, manual
    // timers and, when given, a latency measurement of the test's own.
    void putServices(NodePingService::Measure measure = {});
    // What putServices builds them with.
    ServiceSeams serviceSeams(NodePingService::Measure measure = {});

    // The backend's envelope around `data` for every request to `path`.
    void answer(const QByteArray& path, const Json& data, const QByteArray& method = {});
    // Every request to `path` gets the backend's refusal `msg` (code 1).
    void refuse(const QByteArray& path, const QString& msg);
    QList<RecordedRequest> requestsTo(const QByteArray& path) const {
        return _backend.requestsTo(path);
    }
    // The paths of every request so far, in the order they arrived.
    QList<QByteArray> requestPaths() const;

    std::vector<QString> _toasts;
    FakePlatform _platform;
    RecordingShell _shell;
    LocalizationScope _texts;
    std::shared_ptr<ManualTimers> _timers = std::make_shared<ManualTimers>();
    // Where the traffic monitor finds the core's controller; a port that refuses by default.
    TrafficMonitorSeams::ControllerSource _coreController;
    FakeNetworksetup _networksetup;
};

}  // namespace tolvex::test
