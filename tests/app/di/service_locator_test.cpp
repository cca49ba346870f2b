/*
 * Checks that startup wiring fills the process-wide ServiceRegistry and that the auth hook reaches
 * a controller through it. putServices() must place the five services. The transformer must report
 * the configured proxy port, and every raw rule-set file must be copied under the app support
 * path. The connection service must send its first kill-switch fetch. putControllers() then adds
 * the user, common and node controllers. The second test shows that a refused session becomes a
 * guest sign-in only once a UserController is registered; before that the refusal is only logged.
 */
#include "di/service_locator.h"

#include <QFile>

#include <gtest/gtest.h>

#include "common/clash_const.h"
#include "common/global_data.h"
#include "controller/common_controller.h"
#include "controller/node_controller.h"
#include "di/service_registry.h"
#include "http/api_error.h"
#include "http/app_api.h"
#include "http/auth_interceptor.h"
#include "services/config_transformer_service.h"
#include "services/system_proxy_service.h"
#include "services/vpn_connection_service.h"
#include "support/backend_paths.h"
#include "support/controllers/controller_test_base.h"

namespace tolvex {
namespace {

using namespace test::backend_paths;
using test::runTask;
using test::ScriptedReply;
using test::waitUntil;

class ServiceLocatorTest : public test::ControllerTestBase {};

TEST_F(ServiceLocatorTest, TheFiveServicesAreInTheRegistryWithTheRuleSetsCopied) {
    // Set before putServices() so that the transformer found below reports this port.
    GlobalData::appData().proxyPort = QStringLiteral("18888");
    putServices();
    ServiceRegistry& registry = ServiceRegistry::instance();
    ConfigTransformerService* transformer = registry.find<ConfigTransformerService>();
    ASSERT_NE(transformer, nullptr);
    EXPECT_EQ(transformer->proxyPort(), QStringLiteral("18888"));
    // Each row names a path relative to appSupportPath(). The streamed message names the file that
    // is missing.
    for (const RuleSetRow& row : ConfigTransformerService::rawRuleSet()) {
        EXPECT_TRUE(QFile::exists(ClashCoreConst::appSupportPath() + u'/' + row.data.path))
            << row.data.path.toStdString();
    }
    EXPECT_NE(registry.find<NodePingService>(), nullptr);
    EXPECT_NE(registry.find<SystemProxyService>(), nullptr);
    EXPECT_NE(registry.find<TrafficMonitorService>(), nullptr);
    VpnConnectionService* connection = registry.find<VpnConnectionService>();
    ASSERT_NE(connection, nullptr);

    // Set up as it was put: its first kill-switch fetch is out.
    EXPECT_TRUE(waitUntil([&] { return requestsTo("/v1/killswitch/config").size() == 1; }));

    // Controllers are put only after the services exist and the first kill-switch request has been
    // seen.
    putControllers();
    EXPECT_NE(registry.find<UserController>(), nullptr);
    EXPECT_NE(registry.find<CommonController>(), nullptr);
    NodeController* nodes = registry.find<NodeController>();
    ASSERT_NE(nodes, nullptr);
    // Waited for rather than checked at once, since the disconnected state need not hold right
    // after putControllers().
    EXPECT_TRUE(waitUntil([&] { return nodes->vpnStatus() == ClashCoreStatus::disconnected; }));
}

TEST_F(ServiceLocatorTest, ARefusedSessionSignsInAsAGuestThroughTheUserController) {
    // Login answers with a guest token while the sessions route refuses with 401. The guest token
    // can therefore only come from the fallback sign-in.
    answer(kLogin, {{"token", "guest-token"}, {"role", "guest"}});
    _backend.route(kSessions, {ScriptedReply::json({{"code", 401}, {"msg", "expired"}}, 401)});
    GlobalData::appData().token = QStringLiteral("expired-token");
    // The hooks are installed while no controller is registered, so the first refusal meets a
    // registry with no UserController.
    installControllerHooks();

    // Before the user controller exists, the refusal can only be logged.
    EXPECT_THROW(runTask(AppApi::getUserSession()), ApiError);
    EXPECT_EQ(logLines(QStringLiteral("Failed to fallback to guest login")),
              QStringList{QStringLiteral("ERROR [HTTP] Failed to fallback to guest login: no "
                                         "UserController is registered yet")});
    // Without a UserController no login request is sent at all.
    EXPECT_TRUE(requestsTo(kLogin).isEmpty());

    // Reset to the expired token so the second call is refused the same way the first was.
    GlobalData::appData().token = QStringLiteral("expired-token");
    ServiceRegistry::instance().put(std::make_unique<UserController>());
    EXPECT_THROW(runTask(AppApi::getUserSession()), ApiError);
    // The session call still throws. The guest sign-in finishes afterwards, so the token is read
    // only once isSigningIn() turns false.
    ASSERT_TRUE(waitUntil([] { return !AuthInterceptor::isSigningIn(); }));
    EXPECT_EQ(GlobalData::appData().token, QStringLiteral("guest-token"));
    // Exactly one login request goes out, and its body asks for a guest login.
    ASSERT_EQ(requestsTo(kLogin).size(), 1);
    EXPECT_EQ(requestsTo(kLogin)[0].jsonBody()["loginType"], "guest");
}

}  // namespace
}  // namespace tolvex
