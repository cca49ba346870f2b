/*
 * Maps the web-links reply to and from JSON through one field table, so reading and writing always
 * use the same three keys.
 */
#include "model/web_token_data.h"

#include "model/json_fields.h"

namespace tolvex {
namespace {

constexpr auto kWebTokenDataFields = std::tuple{
    json::field("token", &WebTokenData::token),
    json::field("recharge", &WebTokenData::recharge),
    json::field("help", &WebTokenData::help),
};

}  // namespace

WebTokenData WebTokenData::fromJson(const Json& object) {
    return json::readRecord(object, kWebTokenDataFields);
}

Json WebTokenData::toJson() const {
    return json::writeRecord(*this, kWebTokenDataFields);
}

}  // namespace tolvex
