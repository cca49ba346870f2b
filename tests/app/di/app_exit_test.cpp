#include "di/app_exit.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "channel/clash_core_client.h"
#include "common/global_data.h"
#include "common/preferences_store.h"
#include "controller/node_controller.h"
#include "di/service_registry.h"
#include "services/vpn_connection_service.h"
#include "support/controllers/controller_test_base.h"
#include "support/core_client_seams.h"
#include "support/scripted_helper.h"
#include "support/stand_in_core.h"
#include "support/stand_in_program.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::FakeProxy;
using test::FakeService;
using test::runTask;
using test::waitUntil;

// The app's exit over the real node controller and services; the connection's statuses are
// published as the core client would, and the network settings tool is the fake one.
class AppExitTest : public test::ControllerTestBase {
protected:
    void SetUp() override {
        ControllerTestBase::SetUp();
        _networksetup.setServices({FakeService{
            .name = QStringLiteral("Wi-Fi"), .web = _own, .secureWeb = _own, .socks = _own}});
        putServices();
        answer("/v2/vpn/node/list", {{"list", Json::array()}});
        _nodes = ServiceRegistry::instance().put(std::make_unique<NodeController>());
        ASSERT_TRUE(waitUntil([this] {
            return _nodes->vpnStatus() == ClashCoreStatus::disconnected && _nodes->settled();
        }));
    }
    void TearDown() override {
        waitUntil([this] { return _nodes->settled(); });
        ControllerTestBase::TearDown();
    }

    bool reach(ClashCoreStatus status) {
        ServiceRegistry::instance().find<VpnConnectionService>()->statusStream()->publish(status);
        return waitUntil([&] { return _nodes->vpnStatus() == status && _nodes->settled(); });
    }
    FakeProxy webProxy() const { return _networksetup.service(QStringLiteral("Wi-Fi")).web; }

    // Runs the exit to its end and gives the code it ended with.
    std::optional<int> exit() {
        std::optional<int> code;
        runTask(exitApp([&code](int c) { code = c; }));
        return code;
    }

    const FakeProxy _own{.server = QStringLiteral("proxy.example"), .port = 3128};
    NodeController* _nodes = nullptr;
};

TEST_F(AppExitTest, AConnectedOrConnectingCoreIsStoppedAndAnAppliedProxyPutBack) {
    struct Case {
        const char* name;
        std::vector<ClashCoreStatus> before;
        bool stopped;
        bool restored;
    };
    using enum ClashCoreStatus;
    for (const Case& c : {
             Case{"connected", {connected}, true, true},
             Case{"connecting again after a connection", {connected, connecting}, true, true},
             Case{"connecting for the first time", {connecting}, true, false},
             Case{"disconnecting", {connected, disconnecting}, false, true},
             Case{"disconnected", {disconnected}, false, false},
         }) {
        SCOPED_TRACE(c.name);
        for (ClashCoreStatus status : c.before) {
            ASSERT_TRUE(reach(status));
        }
        const ClashCoreStatus before = _nodes->vpnStatus();
        _networksetup.clearCalls();

        EXPECT_EQ(exit(), 0);

        // A stop ends in disconnected, after which the node controller restores too.
        EXPECT_TRUE(waitUntil([&] { return _nodes->settled(); }));
        EXPECT_EQ(_nodes->vpnStatus(), c.stopped ? disconnected : before);
        EXPECT_EQ(webProxy(), _own);
        EXPECT_EQ(!_networksetup.setCalls().isEmpty(), c.restored);
        // The next case starts from a clean slate.
        ASSERT_TRUE(reach(disconnected));
    }
}

// The daemon answers a stop only once its core has ended, and may take all of its stop's bound
// for it: the exit waits for that answer before it puts the proxy back and ends. A stop the
// daemon refuses while the core runs ends the wait as well: that core is the next start-up's to
// stop, and the proxy goes back now.
TEST_F(AppExitTest, AnExitWaitsForTheDaemonsStopToSayHowItEnded) {
    const QByteArray ok = test::ScriptedHelper::line(R"({"ok":true})");
    struct Case {
        const char* name;
        test::HelperScript stop;
        ClashCoreStatus atTheEnd;
    };
    const Case cases[] = {
        // Longer than the exit waited before, within the bound the helper client gives a stop.
        {"a stop that takes its time", {.writes = {ok}, .delay = 11s}, ClashCoreStatus::disconnected},
        {"a stop refused while the connection's core runs",
         {.writes = {test::ScriptedHelper::line(R"({"ok":false,"error":"refused"})")}},
         ClashCoreStatus::connected},
    };
    const test::StandInProgram controller(test::stand_in_script::coreController(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedHelper helper({.writes = {ok}});
        helper.setScriptFor(QStringLiteral("status"),
                            {.writes = {test::ScriptedHelper::line(
                                 R"({"ok":true,"data":{"running":true,"status":"running"}})")}});
        ASSERT_TRUE(helper.listen());
        test::useHelperAt(helper.socketPath());
        ASSERT_TRUE(runTask(ClashCoreClient::startVPN(test::standInConfig(
            nullptr, {}, QStringLiteral("127.0.0.1:%1").arg(controller.ports().front())))));
        ASSERT_TRUE(waitUntil([this] {
            return _nodes->vpnStatus() == ClashCoreStatus::connected && _nodes->settled();
        }));
        helper.setScriptFor(QStringLiteral("stop"), c.stop);
        clearLog();

        std::optional<ClashCoreStatus> atTheEnd;
        runTask(exitApp([&](int) { atTheEnd = _nodes->vpnStatus(); }));

        EXPECT_EQ(atTheEnd, c.atTheEnd);
        EXPECT_TRUE(logLines(QStringLiteral("exitApp:")).isEmpty())
            << logLines(QStringLiteral("exitApp:")).join(u'\n').toStdString();
        EXPECT_EQ(webProxy(), _own);
        ASSERT_TRUE(waitUntil([this] { return _nodes->settled(); }));
        // The next case starts from a clean slate.
        helper.setScriptFor(QStringLiteral("stop"), {.writes = {ok}});
        runTask(ClashCoreClient::stopVPN());
        ASSERT_TRUE(waitUntil([this] {
            return _nodes->vpnStatus() == ClashCoreStatus::disconnected && _nodes->settled();
        }));
    }
}

TEST_F(AppExitTest, APendingSaveIsWrittenBeforeTheProcessEnds) {
    GlobalData::appData().autoConnect = true;
    GlobalData::saveAppData();
    ASSERT_TRUE(GlobalData::hasPendingSave());

    EXPECT_EQ(exit(), 0);

    EXPECT_FALSE(GlobalData::hasPendingSave());
    const QString stored =
        PreferencesStore::instance().getString(GlobalData::kAppDataKey).value_or(QString());
    EXPECT_TRUE(stored.contains(u"\"autoConnect\":true")) << stored.toStdString();
}

}  // namespace
}  // namespace tolvex
