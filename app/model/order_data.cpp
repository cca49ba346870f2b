/*
 * Reads and writes the order reply through a one-entry field table that maps "orderId" to its
 * member.
 */
#include "model/order_data.h"

#include "model/json_fields.h"

namespace tolvex {
namespace {

constexpr auto kOrderDataFields = std::tuple{json::field("orderId", &OrderData::orderId)};

}  // namespace

OrderData OrderData::fromJson(const Json& object) {
    return json::readRecord(object, kOrderDataFields);
}

Json OrderData::toJson() const {
    return json::writeRecord(*this, kOrderDataFields);
}

}  // namespace tolvex
