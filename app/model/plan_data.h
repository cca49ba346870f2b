/*
 * Declares the plan record and the plan-list reply. Every member is a std::optional, so each can
 * be unset independently. The list itself is optional too, which keeps a reply without "list"
 * distinct from one with an empty list.
 */
#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "common/json.h"

namespace tolvex {

// One purchasable plan.
struct Plan {
    std::optional<qint64> id;
    std::optional<QString> sku;
    std::optional<QString> title;
    // The only numeric price; `price` and `discount` below hold text.
    std::optional<double> priceAccount;
    std::optional<QString> unit;
    std::optional<QString> duration;
    std::optional<QString> price;
    std::optional<QString> comment;
    std::optional<QString> desc;
    std::optional<QString> discount;
    std::optional<qint64> status;
    std::optional<QString> smallDesc;
    std::optional<qint64> nearCost;
    std::optional<qint64> level;

    static Plan fromJson(const Json& object);
    Json toJson() const;

    // Defaulted equality compares every member, including whether each optional is set.
    bool operator==(const Plan&) const = default;
};

// The plan-list reply.
struct PlanData {
    std::optional<std::vector<Plan>> list;

    static PlanData fromJson(const Json& object);
    Json toJson() const;

    bool operator==(const PlanData&) const = default;
};

}  // namespace tolvex
