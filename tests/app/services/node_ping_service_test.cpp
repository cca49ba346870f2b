/*
 * Tests NodePingService, whose pingAllNodes returns the given nodes in their order with pingValue
 * filled in. A node with a positive backend delay takes it as its value, and one without an
 * address is not measured. The rest go to the measuring coroutine given to the constructor after a
 * cap on how many run at once. By default that is the system ping tool for the transports that
 * shouldUseIcmpPing picks and a TCP connect for the others. A measurement that throws is logged
 * and gives kNotMeasured.
 */
#include "services/node_ping_service.h"

#include <set>
#include <stdexcept>

#include <QTcpServer>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include "common/app_logger.h"
#include "common/clash_const.h"
#include "support/fake_ping.h"
#include "support/test_support.h"
#include "utils/tcp_ping_utils.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::runTask;

// Gives the node the name "node <id>" and port 443; an empty QString or std::nullopt stands for a
// node without an address.
VpnNode node(qint64 id, std::optional<QString> address = QStringLiteral("10.0.0.1")) {
    VpnNode n;
    n.id = id;
    n.name = QStringLiteral("node %1").arg(id);
    n.connAddress = std::move(address);
    n.connPort = 443;
    return n;
}

TEST(NodePingServiceTest, BackendDelayIsTakenAndNodesWithoutAddressAreLeftAlone) {
    std::set<qint64> measured;
    NodePingService service(4, [&measured](VpnNode n) -> QCoro::Task<int> {
        measured.insert(*n.id);
        co_return 42;
    });
    std::vector<VpnNode> nodes = {
        node(1), node(2), node(3), node(4), node(5, QString()), node(6, std::nullopt)};
    // A delay of 0, none or -5 is no delay, so nodes 2 to 4 are measured and get 42.
    nodes[0].delay = 35;
    nodes[1].delay = 0;
    nodes[2].delay = std::nullopt;
    nodes[3].delay = -5;
    // Node 6 has no address, so this value comes back as it is.
    nodes[5].pingValue = 77;

    const std::vector<VpnNode> result = runTask(service.pingAllNodes(nodes));

    ASSERT_EQ(result.size(), nodes.size());
    const qint64 expected[] = {35, 42, 42, 42, VpnNode::kNotMeasured, 77};
    for (std::size_t i = 0; i < result.size(); ++i) {
        EXPECT_EQ(result[i].pingValue, expected[i]) << "node " << *result[i].id;
        EXPECT_EQ(result[i].id, nodes[i].id);
    }
    EXPECT_EQ(measured, (std::set<qint64>{2, 3, 4}));
}

TEST(NodePingServiceTest, UdpTransportsArePingedAndTheRestConnected) {
    // Type 3 picks ICMP whatever the protocol; otherwise only the listed names do, matched without
    // regard to case ("HY2") but not to spaces (" hy2").
    const std::tuple<qint64, std::optional<QString>, bool> cases[] = {
        {3, QStringLiteral("vless"), true},   {3, std::nullopt, true},
        {0, QStringLiteral("HY2"), true},     {0, QStringLiteral("Hysteria2"), true},
        {0, QStringLiteral("tuic"), true},    {0, QStringLiteral("quic"), true},
        {0, QStringLiteral("udp"), true},     {0, QStringLiteral("shadowquic"), true},
        {0, QStringLiteral(" hy2"), false},   {0, QStringLiteral("vmess"), false},
        {2, QStringLiteral("trojan"), false}, {0, std::nullopt, false},
    };
    for (const auto& [type, protocol, icmp] : cases) {
        VpnNode n = node(1);
        n.type = type;
        n.protocolType = protocol;
        EXPECT_EQ(NodePingService::shouldUseIcmpPing(n), icmp)
            << type << " " << protocol.value_or(QStringLiteral("(none)")).toStdString();
    }
}

TEST(NodePingServiceTest, MeasuresWithThePingToolOrATcpConnect) {
    // Long limits, so a slow connect on a busy machine still counts as answered.
    TcpPingUtils::setLimitsForTesting({30s, 60s, 30s});  // never a time-out on a loaded machine
    test::FakePing fake;
    fake.setReplyTime(QStringLiteral("7.5"));
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost, 0));
    quint16 closedPort = 0;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        closedPort = closed.serverPort();
    }

    // Node 0 goes to the fake ping tool; nodes 1 to 3 are connected to a listening port, a closed
    // port and no port.
    std::vector<VpnNode> nodes(4, node(1, QStringLiteral("127.0.0.1")));
    nodes[0].protocolType = QStringLiteral("hysteria2");
    nodes[1].connPort = listening.serverPort();
    nodes[2].connPort = closedPort;
    nodes[3].connPort = std::nullopt;

    NodePingService service;
    const std::vector<VpnNode> result = runTask(service.pingAllNodes(nodes));

    // The tool's reply of 7.5 ms becomes 7.
    EXPECT_EQ(result[0].pingValue, 7);
    EXPECT_EQ(fake.arguments().last(), QStringLiteral("127.0.0.1"));
    EXPECT_LT(result[1].pingValue, VpnNode::kNotMeasured);
    EXPECT_EQ(result[2].pingValue, VpnNode::kNotMeasured);
    EXPECT_EQ(result[3].pingValue, VpnNode::kNotMeasured);
}

TEST(NodePingServiceTest, AFailedMeasurementIsLoggedAndCountsAsUnreachable) {
    // The logger writes into the temporary home, so the test can read app.log back.
    test::TempHome home;
    home.useAsRuntimeDir();
    ASSERT_TRUE(AppLogger::init());
    NodePingService service(4, [](VpnNode) -> QCoro::Task<int> {
        // The co_return makes the lambda a coroutine, so the exception is thrown inside the task
        // the service awaits.
        throw std::runtime_error("no route");
        co_return 0;
    });

    const std::vector<VpnNode> result = runTask(service.pingAllNodes({node(9)}));

    EXPECT_EQ(result.front().pingValue, VpnNode::kNotMeasured);
    const QString log =
        QString::fromUtf8(test::readFile(ClashCoreConst::logPath() + QStringLiteral("/app.log")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("] ERROR [VPN] Failed to ping node node 9: no route\n")))
        << log.toStdString();
    // Resets the global logger and log path for the tests that follow.
    AppLogger::closeForTesting();
    ClashCoreConst::resetForTesting();
}

TEST(NodePingServiceTest, NoMoreThanTheCapAreMeasuredAtOnce) {
    int inFlight = 0;
    int peak = 0;
    NodePingService service(8, [&](VpnNode) -> QCoro::Task<int> {
        peak = std::max(peak, ++inFlight);
        // Each measurement waits 1 ms, so the 100 measurements overlap and a peak of exactly 8
        // shows the cap is both reached and kept.
        co_await QCoro::sleepFor(1ms);  // a measurement takes a while, so that they overlap
        --inFlight;
        co_return 5;
    });

    const std::vector<VpnNode> result =
        runTask(service.pingAllNodes(std::vector<VpnNode>(100, node(1))));

    EXPECT_EQ(peak, 8);
    EXPECT_EQ(std::count_if(result.begin(), result.end(),
                            [](const VpnNode& n) { return n.pingValue == 5; }),
              100);
    // An empty list gives an empty result.
    EXPECT_TRUE(runTask(service.pingAllNodes({})).empty());
}

}  // namespace
}  // namespace tolvex
