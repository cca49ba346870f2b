#include "model/vpn_node_list.h"

#include "model/json_fields.h"

namespace tolvex {
namespace {

// Every key but "type", which reads and writes by rules of its own.
constexpr auto kNodeFields = std::tuple{
    json::field("id", &VpnNode::id),
    json::field("name", &VpnNode::name),
    json::field("connAddress", &VpnNode::connAddress),
    json::field("connPort", &VpnNode::connPort),
    json::field("connSni", &VpnNode::connSni),
    json::field("middle_delay", &VpnNode::middleDelay),
    json::field("delay", &VpnNode::delay),
    json::field("area", &VpnNode::area),
    json::field("desc", &VpnNode::desc),
    json::field("portrait", &VpnNode::portrait),
    json::field("level", &VpnNode::level),
    json::field("pingValue", &VpnNode::pingValue),
};

constexpr auto kNodeListFields = std::tuple{json::field("list", &VpnNodeList::list)};

}  // namespace

VpnNode VpnNode::autoSelect() {
    VpnNode node;
    node.id = kAutoSelectId;
    node.name = QStringLiteral("Auto Select");
    node.area = QStringLiteral("auto");
    return node;
}

VpnNode VpnNode::fromJson(const Json& object) {
    VpnNode node = json::readRecord(object, kNodeFields);
    json::readInto(node, object, json::field("protocolType", &VpnNode::protocolType));

    // Any other value under "type" (an empty text, a flag, ...) is left alone rather than
    // failing the whole list: older and newer backends disagree on what goes there.
    if (const Json* type = json::field(object, "type")) {
        if (type->is_string()) {
            if (!type->get_ref<const std::string&>().empty() && !node.protocolType) {
                node.protocolType = json::textOf(*type);
            }
        } else if (type->is_number()) {
            json::readInto(node, object, json::field("type", &VpnNode::type));
        }
    }
    return node;
}

Json VpnNode::toJson() const {
    Json object = json::writeRecord(*this, kNodeFields);
    object.emplace("type", protocolType ? json::value(*protocolType) : json::value(type));
    return object;
}

VpnNodeList VpnNodeList::fromJson(const Json& object) {
    return json::readRecord(object, kNodeListFields);
}

Json VpnNodeList::toJson() const {
    return json::writeRecord(*this, kNodeListFields);
}

}  // namespace tolvex
