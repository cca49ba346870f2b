#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "bean/vpn_node_section.h"

namespace tolvex::test {

// A node of the node list as a test writes it down: what the list and its lines show.
struct TestNode {
    std::optional<qint64> id;
    std::optional<QString> area;
    qint64 pingValue = VpnNode::kNotMeasured;
    qint64 level = 0;
    std::optional<QString> name = QString();
    QString desc = {};
};

// The node, with an address, so that a latency pass measures it.
SharedNode sharedNode(const TestNode& given);
// Each of the nodes, in their order.
std::vector<SharedNode> sharedNodes(const std::vector<TestNode>& given);

}  // namespace tolvex::test
