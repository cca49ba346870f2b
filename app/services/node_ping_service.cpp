/*
 * pingAllNodes shares one Batch among up to _maxInFlight worker coroutines; each claims the next
 * index and writes its result into that slot, so the list comes back in its input order. _pingOne
 * decides per node: without an address it is left alone, a backend delay of at least 1 is used as
 * it is, otherwise _measure runs, and any exception becomes VpnNode::kNotMeasured.
 */
#include "services/node_ping_service.h"

#include <algorithm>
#include <exception>

#include "common/app_logger.h"
#include "common/error_text.h"
#include "utils/tcp_ping_utils.h"

namespace tolvex {
namespace {

bool isIcmpProtocol(const QString& protocol) {
    static const QStringList icmpProtocols = {
        QStringLiteral("hysteria2"), QStringLiteral("hy2"), QStringLiteral("tuic"),
        QStringLiteral("quic"),      QStringLiteral("udp"), QStringLiteral("shadowquic"),
    };
    return icmpProtocols.contains(protocol);
}

}  // namespace

// The nodes of one pingAllNodes call, shared by the workers that take them one at a time.
struct NodePingService::Batch {
    std::vector<VpnNode> nodes;
    std::size_t next = 0;
};

NodePingService::NodePingService(int maxInFlight, Measure measure)
    : _measure(measure ? std::move(measure) : Measure(&NodePingService::_realPing)),
      _maxInFlight(std::max(1, maxInFlight)) {}

QCoro::Task<std::vector<VpnNode>> NodePingService::pingAllNodes(std::vector<VpnNode> nodes) {
    // Shared so every worker keeps the batch alive across its awaits.
    auto batch = std::make_shared<Batch>(Batch{std::move(nodes)});
    // With 5 nodes and a cap of 32, five workers start; an empty list starts none and comes back
    // at once.
    const std::size_t workerCount =
        std::min(batch->nodes.size(), static_cast<std::size_t>(_maxInFlight));
    std::vector<QCoro::Task<>> workers;
    workers.reserve(workerCount);
    for (std::size_t i = 0; i < workerCount; ++i) {
        workers.push_back(_drain(batch));
    }
    for (QCoro::Task<>& worker : workers) {
        co_await std::move(worker);
    }
    co_return std::move(batch->nodes);
}

QCoro::Task<> NodePingService::_drain(std::shared_ptr<Batch> batch) {
    while (batch->next < batch->nodes.size()) {
        // Claimed before the await, so interleaved workers never take the same node twice.
        const std::size_t index = batch->next++;
        const std::optional<qint64> pingValue = co_await _pingOne(batch->nodes[index]);
        if (pingValue) {
            batch->nodes[index].pingValue = *pingValue;
        }
    }
}

QCoro::Task<std::optional<qint64>> NodePingService::_pingOne(VpnNode node) {
    if (!node.connAddress || node.connAddress->isEmpty()) {
        co_return std::nullopt;
    }
    const qint64 delay = node.delay.value_or(0);
    // A delay of 0 or below counts as none, so the node is measured.
    if (delay >= 1) {
        co_return delay;
    }
    const QString name = node.name.value_or(QString());
    try {
        const int measured = co_await _measure(node);
        AppLogger::vpn(QStringLiteral("%1Ping %2: %3ms")
                           .arg(shouldUseIcmpPing(node) ? QStringLiteral("ICMP ") : QString(), name,
                                QString::number(measured)),
                       AppLogLevel::debug);
        co_return measured;
    } catch (...) {
        AppLogger::vpnError(QStringLiteral("Failed to ping node ") + name,
                            errorText(std::current_exception()));
    }
    co_return VpnNode::kNotMeasured;
}

// Node type 3 always takes the ICMP path; otherwise the lower-cased protocol name decides.
bool NodePingService::shouldUseIcmpPing(const VpnNode& node) {
    // Compared as the backend wrote it, only lower-cased: " hy2" is not a UDP transport.
    return node.type == 3 || isIcmpProtocol(node.protocolType.value_or(QString()).toLower());
}

QCoro::Task<int> NodePingService::_realPing(VpnNode node) {
    const QString address = node.connAddress.value_or(QString());
    if (shouldUseIcmpPing(node)) {
        co_return co_await TcpPingUtils::icmpPing(address);
    }
    co_return co_await TcpPingUtils::ping(address, node.connPort);
}

}  // namespace tolvex
