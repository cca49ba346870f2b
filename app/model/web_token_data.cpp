#include "model/web_token_data.h"

#include "model/json_fields.h"

namespace tolvex {
namespace {

constexpr auto kFields = std::tuple{
    json::field("token", &WebTokenData::token),
    json::field("recharge", &WebTokenData::recharge),
    json::field("help", &WebTokenData::help),
};

}  // namespace

WebTokenData WebTokenData::fromJson(const Json& object) {
    return json::readRecord(object, kFields);
}

Json WebTokenData::toJson() const {
    return json::writeRecord(*this, kFields);
}

}  // namespace tolvex
