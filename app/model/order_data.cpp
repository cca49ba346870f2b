#include "model/order_data.h"

#include "model/json_fields.h"

namespace tolvex {
namespace {

constexpr auto kFields = std::tuple{json::field("orderId", &OrderData::orderId)};

}  // namespace

OrderData OrderData::fromJson(const Json& object) {
    return json::readRecord(object, kFields);
}

Json OrderData::toJson() const {
    return json::writeRecord(*this, kFields);
}

}  // namespace tolvex
