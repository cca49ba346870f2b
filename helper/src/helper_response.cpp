#include "helper_response.h"

namespace tolvex::helper {
namespace {

// Compact, with only the escapes JSON requires; text that is not UTF-8 cannot reach a reply
// broken, it is repaired.
std::string dump(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

HelperResponse HelperResponse::success(std::optional<std::string> id,
                                       std::optional<nlohmann::json> data) {
    return {std::move(id), true, std::nullopt, std::move(data)};
}

HelperResponse HelperResponse::failure(std::optional<std::string> id, std::string error) {
    return {std::move(id), false, std::move(error), std::nullopt};
}

std::string HelperResponse::to_line() const {
    std::string line = "{\"id\":";
    line += id ? dump(*id) : "null";
    line += ok ? ",\"ok\":true" : ",\"ok\":false";
    if (error) {
        line += ",\"error\":" + dump(*error);
    }
    if (data) {
        line += ",\"data\":" + dump(*data);
    }
    line += "}\n";
    return line;
}

}  // namespace tolvex::helper
