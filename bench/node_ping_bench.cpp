// Probing a long node list on 127.0.0.1: half the nodes on a listening port, half on a closed
// one. Shows the whole list's wall time for several caps on measurements in flight, beside the
// time of single probes, and the peak of open descriptors while the list is probed.
#include <filesystem>
#include <vector>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <benchmark/benchmark.h>

#include "services/node_ping_service.h"
#include "utils/tcp_ping_utils.h"

namespace {

using namespace tolvex;

constexpr int kNodes = 1000;

int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// A listening port that accepts and closes every connection, and a port nothing listens on.
struct Ports {
    QTcpServer listening;
    quint16 closed = 0;

    Ports() {
        // Room for every probe in flight, so that no handshake is dropped and retried.
        listening.setListenBacklogSize(1024);
        listening.setMaxPendingConnections(1024);
        listening.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&listening, &QTcpServer::newConnection, &listening, [this] {
            while (QTcpSocket* socket = listening.nextPendingConnection()) {
                socket->close();
                socket->deleteLater();
            }
        });
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closed = probe.serverPort();
    }
};

Ports& ports() {
    static Ports* const one = new Ports();
    return *one;
}

std::vector<VpnNode> nodeList() {
    std::vector<VpnNode> nodes(kNodes);
    for (int i = 0; i < kNodes; ++i) {
        nodes[i].id = i;
        nodes[i].connAddress = QStringLiteral("127.0.0.1");
        nodes[i].connPort = i % 2 == 0 ? ports().listening.serverPort() : ports().closed;
    }
    return nodes;
}

void BM_PingAllNodes(benchmark::State& state) {
    NodePingService service(static_cast<int>(state.range(0)));
    const std::vector<VpnNode> nodes = nodeList();
    const int before = openDescriptors();
    int peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&peak] { peak = std::max(peak, openDescriptors()); });
    sampler.start(1);
    int failed = 0;
    for (auto _ : state) {
        const std::vector<VpnNode> result = QCoro::waitFor(service.pingAllNodes(nodes));
        failed = static_cast<int>(std::count_if(result.begin(), result.end(), [](const VpnNode& n) {
            return n.pingValue == VpnNode::kNotMeasured;
        }));
    }
    state.counters["fds_before"] = before;
    state.counters["fds_peak"] = peak;
    state.counters["unreachable"] = failed;
}
BENCHMARK(BM_PingAllNodes)
    ->Arg(1)
    ->Arg(8)
    ->Arg(NodePingService::kDefaultMaxInFlight)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same list when every measurement takes 20 ms, as a probe of a distant node would: here
// the cap, not the loop's CPU time, sets the wall time (about 1,000 x 20 ms / cap).
void BM_PingAllNodesAt20ms(benchmark::State& state) {
    NodePingService service(static_cast<int>(state.range(0)), [](VpnNode) -> QCoro::Task<int> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return 20;
    });
    const std::vector<VpnNode> nodes = nodeList();
    for (auto _ : state) {
        benchmark::DoNotOptimize(QCoro::waitFor(service.pingAllNodes(nodes)));
    }
    state.counters["expected_ms"] = kNodes * 20.0 / static_cast<double>(state.range(0));
}
BENCHMARK(BM_PingAllNodesAt20ms)
    ->Arg(8)
    ->Arg(NodePingService::kDefaultMaxInFlight)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_OneProbe(benchmark::State& state) {
    const quint16 port = state.range(0) == 0 ? ports().listening.serverPort() : ports().closed;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            QCoro::waitFor(TcpPingUtils::ping(QStringLiteral("127.0.0.1"), port)));
    }
    state.SetLabel(state.range(0) == 0 ? "listening" : "closed");
}
BENCHMARK(BM_OneProbe)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
