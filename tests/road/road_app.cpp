#include "road/road_app.h"

#include <chrono>
#include <ostream>
#include <stdexcept>

#include "channel/clash_core_client.h"
#include "common/global_data.h"
#include "common/preferences_store.h"
#include "common/toast.h"
#include "model/json_fields.h"
#include "services/api_endpoint_resolver.h"
#include "support/test_support.h"

namespace tolvex::test {

void RoadApp::_storeEarlierRun() {
    AppData earlier;
    earlier.token = RoadBackend::kStaleToken;
    earlier.userDevice.uuid = kDeviceUuid;
    earlier.userDevice.osType = QStringLiteral("Macos");
    earlier.userDevice.model = QStringLiteral("Mac14,2");
    earlier.proxyPort = kStoredProxyPort;
    earlier.installDay = QStringLiteral("2025-03-07");
    PreferencesStore::instance().setString(GlobalData::kAppDataKey,
                                           json::compactText(earlier.toJson()));
}

RoadApp::RoadApp(RoadEnvironment& environment, Options options) {
    Toast::setPresenter([this](const QString& text, std::chrono::milliseconds duration) {
        _toasts.push_back({text, duration});
    });
    std::shared_ptr<TimerSource> timers =
        options.timers ? std::move(options.timers) : TimerSource::eventLoop();

    _storeEarlierRun();
    runTask(GlobalData::init());
    runTask(ApiEndpointResolver::initialize());
    if (!runTask(ClashCoreClient::initBinary())) {
        throw std::runtime_error("the core library cannot be bound");
    }

    _transformer = std::make_unique<ConfigTransformerService>();
    runTask(_transformer->initSrs());
    _systemProxy = std::make_unique<SystemProxyService>(environment.networksetup().tool());
    _traffic = std::make_unique<TrafficMonitorService>(TrafficMonitorSeams{.timers = timers});
    _traffic->onInit();
    _connection = std::make_unique<VpnConnectionService>(*_transformer, timers);
    _connection->onInit();

    _user = std::make_unique<UserControllerDouble>();
    _nodes = std::make_unique<RoadNodeController>(*_connection, *_systemProxy, *_traffic);
}

RoadApp::~RoadApp() {
    // A proxy change the glue started must not outlive the service it runs on, even when a
    // test ends early.
    waitUntil([this] { return _nodes->settled(); }, std::chrono::seconds(30));
    _nodes.reset();
    _user.reset();
    _connection->onClose();
    _connection.reset();
    _traffic->onClose();
    _traffic.reset();
    _systemProxy.reset();
    _transformer.reset();
    Toast::setPresenter({});
}

void PrintTo(const RoadApp::ShownToast& toast, std::ostream* out) {
    *out << '"' << toast.text.toStdString() << "\" for " << toast.duration.count() << " ms";
}

}  // namespace tolvex::test
