/*
 * Builds the headless app in a fixed order, because each step reads what the one before left: the
 * stored earlier run must be in preferences before GlobalData::init, the services need the bound
 * core, and the controllers are put only after the endpoint race adopted the healthy origin.
 * Toasts, published statuses and live-speed samples are appended to vectors that tests read back.
 * The service accessors look objects up in the shared ServiceRegistry rather than holding them,
 * and the destructor clears that registry and the global hooks this constructor set.
 */
#include "road/road_app.h"

#include <chrono>
#include <ostream>
#include <stdexcept>

#include "channel/clash_core_client.h"
#include "common/async.h"
#include "common/global_data.h"
#include "common/preferences_store.h"
#include "common/toast.h"
#include "di/service_locator.h"
#include "di/service_registry.h"
#include "http/auth_interceptor.h"
#include "model/json_fields.h"
#include "services/api_endpoint_resolver.h"
#include "support/free_port.h"
#include "support/test_support.h"
#include "utils/ip_util/ip_utils.h"

namespace tolvex::test {
namespace {

using namespace std::chrono_literals;

template <typename T>
T& registered() {
    // Throws instead of returning null, so a missing registration fails the test at the accessor
    // rather than as a crash later.
    T* object = ServiceRegistry::instance().find<T>();
    if (!object) {
        throw std::logic_error("the road's registry lacks an object it was built with");
    }
    return *object;
}

}  // namespace

// Written as compact JSON under GlobalData::kAppDataKey; the stale token makes the first node-list
// request fail with 401 and start the guest sign-in.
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
    // Captures this, so the destructor must reset the presenter before the vectors are gone.
    Toast::setPresenter([this](const QString& text, std::chrono::milliseconds duration) {
        _toasts.push_back({text, duration});
    });
    _platform.record().device.deviceGuid = kDeviceUuid;
    // All three lookup URLs are refused, so the public address can only come from the backend.
    IpUtils::setServiceUrlsForTesting(
        {QUrl(refusedOrigin()), QUrl(refusedOrigin()), QUrl(refusedOrigin())});
    std::shared_ptr<TimerSource> timers =
        options.timers ? std::move(options.timers) : TimerSource::eventLoop();

    _storeEarlierRun();
    runTask(GlobalData::init());
    runTask(ApiEndpointResolver::initialize());
    // A false result means the core cannot run at all, so construction stops here.
    if (!runTask(ClashCoreClient::initBinary())) {
        throw std::runtime_error("the core library cannot be bound");
    }

    ServiceSeams seams;
    seams.networksetup = environment.networksetup().tool();
    seams.timers = timers;
    seams.traffic.timers = timers;
    // The nodes' addresses lead nowhere; a latency pass would only wait for its time-outs.
    seams.measure = [](VpnNode) -> QCoro::Task<int> { co_return int(VpnNode::kNotMeasured); };
    runTask(initServices(std::move(seams)));
    // As the shell does, before the controllers.
    startDetached(systemProxy().restoreLeftoverSystemProxy(),
                  QStringLiteral("restoring the system proxy of an earlier run failed"));
    // _recording is the listener's and the connection's context object, so both end when RoadApp
    // is destroyed.
    connection().statusStream()->listen(
        &_recording, [this](ClashCoreStatus status) { _statuses.push_back(status); });
    QObject::connect(&traffic(), &TrafficMonitorService::trafficStream, &_recording,
                     [this](const Traffic& sample) { _samples.push_back(sample); });

    // What the controllers send at once must reach the endpoint the road scripts: before the
    // race is decided it would go to the first candidate, as in the product.
    const QString healthy = environment.backend().healthyOrigin();
    if (!waitUntil([&] { return ApiEndpointResolver::current() == healthy; }, 20s)) {
        throw std::runtime_error("the endpoint race did not adopt the healthy endpoint");
    }
    installControllerHooks();
    putControllers();
}

// The wait's result is ignored: teardown goes on after 30s either way, then drops the registry
// before the global hooks.
RoadApp::~RoadApp() {
    // Nothing the node controller started may outlive the services it runs on, even when a
    // test ends early.
    waitUntil([this] { return nodes().settled(); }, 30s);
    ServiceRegistry::instance().clear();
    AuthInterceptor::setGuestSignIn({});
    Toast::setPresenter({});
}

// Every condition must hold at once within 20s; a list of any other size than two keeps it waiting
// and returns false.
bool RoadApp::waitForStartUp() {
    return waitUntil(
        [this] {
            const AppData& data = GlobalData::appData();
            return !AuthInterceptor::isSigningIn() && data.token == RoadBackend::kGuestToken &&
                   data.userDevice.ipAddress == kPublicAddress && nodes().nodeList().size() == 2 &&
                   nodes().settled();
        },
        20s);
}

ConfigTransformerService& RoadApp::transformer() {
    return registered<ConfigTransformerService>();
}

SystemProxyService& RoadApp::systemProxy() {
    return registered<SystemProxyService>();
}

TrafficMonitorService& RoadApp::traffic() {
    return registered<TrafficMonitorService>();
}

VpnConnectionService& RoadApp::connection() {
    return registered<VpnConnectionService>();
}

UserController& RoadApp::user() {
    return registered<UserController>();
}

NodeController& RoadApp::nodes() {
    return registered<NodeController>();
}

// Toasts are kept; only statuses and samples start over.
void RoadApp::clearHistory() {
    _statuses.clear();
    _samples.clear();
}

void PrintTo(const RoadApp::ShownToast& toast, std::ostream* out) {
    *out << '"' << toast.text.toStdString() << "\" for " << toast.duration.count() << " ms";
}

}  // namespace tolvex::test
