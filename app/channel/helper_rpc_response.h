#pragma once

#include <optional>

#include <QString>

#include "common/json.h"

namespace tolvex {

// One reply of the helper daemon, read leniently: whatever the line holds, the caller gets a
// response to look at.
struct HelperRpcResponse {
    std::optional<QString> id;
    bool ok = false;
    std::optional<QString> error;
    std::optional<Json> data;

    // A JSON object gives its "id" and "error" as text (a string as it is, any other value as
    // its JSON text; none when absent or null), "ok" true only for the JSON value true, and
    // "data" as it came (none when absent or null). Anything else is the response {ok: false,
    // error: "invalid helper response"}; a line that is not JSON at all is also logged. Never
    // throws.
    static HelperRpcResponse fromJsonLine(const QString& line);
};

}  // namespace tolvex
