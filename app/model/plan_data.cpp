/*
 * Converts purchasable plans and the plan-list reply to and from JSON. Each plan's fourteen keys
 * are listed once in a field table that both the reader and the writer use, so key names live in
 * one place. The list reply wraps the plans under "list".
 */
#include "model/plan_data.h"

#include "model/json_fields.h"

namespace tolvex {
namespace {

// JSON keys match the member names one for one; `priceAccount` is read as a number, while `price`
// and `discount` are text.
constexpr auto kPlanFields = std::tuple{
    json::field("id", &Plan::id),
    json::field("sku", &Plan::sku),
    json::field("title", &Plan::title),
    json::field("priceAccount", &Plan::priceAccount),
    json::field("unit", &Plan::unit),
    json::field("duration", &Plan::duration),
    json::field("price", &Plan::price),
    json::field("comment", &Plan::comment),
    json::field("desc", &Plan::desc),
    json::field("discount", &Plan::discount),
    json::field("status", &Plan::status),
    json::field("smallDesc", &Plan::smallDesc),
    json::field("nearCost", &Plan::nearCost),
    json::field("level", &Plan::level),
};

constexpr auto kPlanListFields = std::tuple{json::field("list", &PlanData::list)};

}  // namespace

Plan Plan::fromJson(const Json& object) {
    return json::readRecord(object, kPlanFields);
}

Json Plan::toJson() const {
    return json::writeRecord(*this, kPlanFields);
}

PlanData PlanData::fromJson(const Json& object) {
    return json::readRecord(object, kPlanListFields);
}

Json PlanData::toJson() const {
    return json::writeRecord(*this, kPlanListFields);
}

}  // namespace tolvex
