#include "support/controllers/controller_test_base.h"

#include "common/navigation_root.h"
#include "common/toast.h"
#include "di/app_exit.h"
#include "di/service_locator.h"
#include "di/service_registry.h"
#include "http/auth_interceptor.h"
#include "support/free_port.h"
#include "utils/ip_util/ip_utils.h"

namespace tolvex::test {

void ControllerTestBase::SetUp() {
    SingleBackendTestBase::SetUp();
    if (HasFatalFailure()) {
        return;
    }
    // The duration is ignored; only each toast's text is kept, in the order shown.
    Toast::setPresenter(
        [this](const QString& text, std::chrono::milliseconds) { _toasts.push_back(text); });
    _texts.setLocale(AppLocale(QStringLiteral("en")));
    // Returns a member's address, so the provider must be cleared before the fixture goes, which
    // TearDown does.
    NavigationRoot::setContextProvider([this] { return &_texts; });
    IpUtils::setServiceUrlsForTesting(
        {QUrl(refusedOrigin()), QUrl(refusedOrigin()), QUrl(refusedOrigin())});
}

void ControllerTestBase::TearDown() {
    // As at the app's end: a connect a case left running finishes while the services it
    // resumes into still stand.
    runTask(waitForNodeControllerSteps());
    ServiceRegistry::instance().clear();
    AuthInterceptor::setGuestSignIn({});
    NavigationRoot::setContextProvider({});
    Toast::setPresenter({});
    SingleBackendTestBase::TearDown();
}

void ControllerTestBase::putServices(NodePingService::Measure measure) {
    // Runs initServices to its end on a nested loop, so the services are registered when this
    // returns.
    runTask(initServices(serviceSeams(std::move(measure))));
}

ServiceSeams ControllerTestBase::serviceSeams(NodePingService::Measure measure) {
    ServiceSeams seams;
    seams.networksetup = _networksetup.tool();
    seams.timers = _timers;
    seams.traffic.timers = _timers;
    // Without a source set by the test, every lookup yields a controller at the refusing origin.
    seams.traffic.controller = _coreController ? _coreController : [] {
        return CoreController{QUrl(refusedOrigin()), {}};
    };
    seams.measure = std::move(measure);
    return seams;
}

void ControllerTestBase::answer(const QByteArray& path, const Json& data,
                                const QByteArray& method) {
    _backend.route(path, {ScriptedReply::envelope(data)}, method);
}

void ControllerTestBase::refuse(const QByteArray& path, const QString& msg) {
    // The same envelope with no data and code 1, so each matching call ends in the backend's
    // refusal.
    _backend.route(path, {ScriptedReply::envelope(nullptr, 1, msg)});
}

QList<QByteArray> ControllerTestBase::requestPaths() const {
    QList<QByteArray> paths;
    for (const RecordedRequest& request : _backend.requests()) {
        // Query strings are dropped, so "/v1/message?page=2" is listed as "/v1/message".
        paths.append(request.pathWithoutQuery());
    }
    return paths;
}

}  // namespace tolvex::test
