/*
 * Turns test-written node descriptions into shared VpnNode objects, copying the shown fields and
 * adding a connection address and port 443.
 */
#include "support/ui/test_nodes.h"

namespace tolvex::test {

SharedNode sharedNode(const TestNode& given) {
    auto node = std::make_shared<VpnNode>();
    node->id = given.id;
    node->area = given.area;
    node->pingValue = given.pingValue;
    node->level = given.level;
    node->name = given.name;
    node->desc = given.desc;
    // An id of 7 gives "node7.example"; a missing id gives "node0.example".
    node->connAddress = QStringLiteral("node%1.example").arg(given.id.value_or(0));
    node->connPort = 443;
    return node;
}

std::vector<SharedNode> sharedNodes(const std::vector<TestNode>& given) {
    std::vector<SharedNode> list;
    list.reserve(given.size());
    for (const TestNode& node : given) {
        list.push_back(sharedNode(node));
    }
    return list;
}

}  // namespace tolvex::test
