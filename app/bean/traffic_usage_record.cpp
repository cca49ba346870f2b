/*
 * Describes the JSON form of TrafficUsageRecord once, as a tuple of key-to-member fields, so that
 * keys() and toJson() share the same names in the same order.
 */
#include "bean/traffic_usage_record.h"

#include "model/json_fields.h"

namespace tolvex {
namespace {

constexpr auto kTrafficUsageRecordFields = std::tuple{
    json::field("nodeId", &TrafficUsageRecord::nodeId),
    json::field("upload", &TrafficUsageRecord::upload),
    json::field("download", &TrafficUsageRecord::download),
    json::field("uptime", &TrafficUsageRecord::uptime),
    json::field("timestamp", &TrafficUsageRecord::timestamp),
    json::field("nonce", &TrafficUsageRecord::nonce),
    json::field("seq", &TrafficUsageRecord::seq),
};

}  // namespace

std::array<std::string_view, 7> TrafficUsageRecord::keys() {
    // Expands the tuple into an array of its keys; a field count other than 7 does not compile.
    return std::apply([](const auto&... entry) { return std::array{entry.key...}; },
                      kTrafficUsageRecordFields);
}

Json TrafficUsageRecord::toJson() const {
    return json::writeRecord(*this, kTrafficUsageRecordFields);
}

}  // namespace tolvex
