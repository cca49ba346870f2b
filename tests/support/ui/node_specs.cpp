/*
 * Turns a NodeSpec into a shared VpnNode, with its address made from the id and a fixed port of
 * 443; an empty id gives "node0.example".
 */
#include "support/ui/node_specs.h"

namespace tolvex::test {

SharedNode sharedNode(const NodeSpec& spec) {
    auto node = std::make_shared<VpnNode>();
    node->id = spec.id;
    node->area = spec.area;
    node->pingValue = spec.pingValue;
    node->level = spec.level;
    node->name = spec.name;
    node->desc = spec.desc;
    node->connAddress = QStringLiteral("node%1.example").arg(spec.id.value_or(0));
    node->connPort = 443;
    return node;
}

}  // namespace tolvex::test
