#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tolvex::helper {

// One reply line of the helper protocol.
struct HelperResponse {
    std::optional<std::string> id;
    bool ok = false;
    std::optional<std::string> error;
    // nlohmann::json keeps object keys in ascending byte order, as the protocol wants of "data".
    std::optional<nlohmann::json> data;

    static HelperResponse success(std::optional<std::string> id,
                                  std::optional<nlohmann::json> data = std::nullopt);
    static HelperResponse failure(std::optional<std::string> id, std::string error);

    // The compact JSON object with its keys in the order id, ok, error, data, and one "\n".
    std::string to_line() const;
};

}  // namespace tolvex::helper
