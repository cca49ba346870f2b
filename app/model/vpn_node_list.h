#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "common/json.h"

namespace tolvex {

// One server node of the node list.
struct VpnNode {
    // -1 marks the Auto Select node.
    std::optional<qint64> id = 0;
    std::optional<QString> name = QString();
    // The latency probe skips a node without an address.
    std::optional<QString> connAddress = QString();
    std::optional<qint64> connPort = 0;
    std::optional<QString> connSni = QString();
    std::optional<qint64> middleDelay = 0;
    // A backend latency of 1 or more replaces the probe's measurement.
    std::optional<qint64> delay = 0;
    // Area (country) code: groups the list and picks the flag.
    std::optional<QString> area = QString();
    std::optional<QString> desc = QString();
    std::optional<QString> portrait = QString();
    // The account level the node requires.
    qint64 level = 0;
    // Latency in milliseconds; kNotMeasured when unknown or failed.
    qint64 pingValue = kNotMeasured;
    // Node type number; 3 selects the ICMP latency probe.
    qint64 type = 0;
    std::optional<QString> protocolType;

    static constexpr qint64 kNotMeasured = 10000;
    static constexpr qint64 kAutoSelectId = -1;

    // The placeholder for automatic node choice.
    static VpnNode autoSelect();

    // "type" carries either the type number or, from newer backends, the protocol name; the
    // writer puts the protocol name there when there is one.
    static VpnNode fromJson(const Json& object);
    Json toJson() const;

    bool operator==(const VpnNode&) const = default;
};

// The node-list reply.
struct VpnNodeList {
    std::optional<std::vector<VpnNode>> list;

    static VpnNodeList fromJson(const Json& object);
    Json toJson() const;

    bool operator==(const VpnNodeList&) const = default;
};

}  // namespace tolvex
