#pragma once

#include <array>
#include <string_view>

#include <QString>

#include "common/json.h"

namespace tolvex {

// One usage report: what the core moved between two readings of its totals. The queue keeps
// and stores it as its JSON object, every key below in this order; the upload appends "sign".
struct TrafficUsageRecord {
    qint64 nodeId = 0;
    // Bytes since the previous reading.
    qint64 upload = 0;
    qint64 download = 0;
    // Whole seconds since the reports were started.
    qint64 uptime = 0;
    // Milliseconds since the Unix epoch when the record was made.
    qint64 timestamp = 0;
    // A fresh random UUID, so that the backend can tell a replayed report.
    QString nonce;
    qint64 seq = 0;

    // The record's keys in writer order, which is also the order the signature joins them in.
    static std::array<std::string_view, 7> keys();

    Json toJson() const;
};

}  // namespace tolvex
