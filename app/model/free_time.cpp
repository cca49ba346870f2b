/*
 * Reads and writes the free-time reply through a two-field table, so reader and writer share keys.
 * An absent or null key keeps its 0 start value.
 */
#include "model/free_time.h"

#include "model/json_fields.h"

namespace tolvex {
namespace {

constexpr auto kFreeTimeFields = std::tuple{
    json::field("quantity", &FreeTime::quantity),
    json::field("time", &FreeTime::time),
};

}  // namespace

FreeTime FreeTime::fromJson(const Json& object) {
    return json::readRecord(object, kFreeTimeFields);
}

Json FreeTime::toJson() const {
    return json::writeRecord(*this, kFreeTimeFields);
}

}  // namespace tolvex
