#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace tolvex::helper {

// One request line of the helper protocol.
struct HelperRequest {
    std::optional<std::string> id;
    std::string action;
    std::optional<std::string> config;
    // What the client calls the run a "start" begins, so that it can tell its own core from
    // another client's in "status" later.
    std::optional<std::string> run;
};

// Reads a trimmed request line: an object with the keys "id", "action", "config" and "run"
// (others are skipped), or the array [id, action, config]. On failure the error is the reader's fault
// description, without the "invalid json: " that the reply puts in front.
Result<HelperRequest> parse_helper_request(std::string_view line);

}  // namespace tolvex::helper
