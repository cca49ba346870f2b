#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "model/vpn_node_list.h"

namespace tolvex {

// Fills in the latency of every node of the node list: the backend's own delay where it gives
// one, else a measurement (the ping tool for UDP-based transports, a TCP connect for the rest).
// A registry service without set-up or close work.
class NodePingService : public QObject {
    Q_OBJECT

public:
    // Measures one node in whole milliseconds.
    using Measure = std::function<QCoro::Task<int>(VpnNode)>;

    // How many measurements run at once: enough that a long list is done in a few seconds,
    // few enough that its sockets and ping processes stay well inside the descriptor limit.
    static constexpr int kDefaultMaxInFlight = 32;

    // Another cap, or another measuring operation than the real one, for tests and benchmarks.
    explicit NodePingService(int maxInFlight = kDefaultMaxInFlight, Measure measure = {});

    // The same nodes, each with its pingValue set (nodes without an address keep theirs).
    // Never fails; a failed measurement is VpnNode::kNotMeasured. Calls may overlap: each works
    // on its own copy, so the caller decides which result it keeps.
    QCoro::Task<std::vector<VpnNode>> pingAllNodes(std::vector<VpnNode> nodes);

    static bool shouldUseIcmpPing(const VpnNode& node);

private:
    struct Batch;

    QCoro::Task<> _drain(std::shared_ptr<Batch> batch);
    // The node's new pingValue, or none when it is to be left alone.
    QCoro::Task<std::optional<qint64>> _pingOne(VpnNode node);
    static QCoro::Task<int> _realPing(VpnNode node);

    Measure _measure;
    int _maxInFlight;
};

}  // namespace tolvex
