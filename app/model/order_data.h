/*
 * Declares the order reply, whose only field is an optional order id, with JSON conversions and
 * memberwise equality.
 */
#pragma once

#include <optional>

#include <QtGlobal>

#include "common/json.h"

namespace tolvex {

// The order reply.
struct OrderData {
    std::optional<qint64> orderId;

    static OrderData fromJson(const Json& object);
    Json toJson() const;

    bool operator==(const OrderData&) const = default;
};

}  // namespace tolvex
