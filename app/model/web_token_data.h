#pragma once

#include <optional>

#include <QString>

#include "common/json.h"

namespace tolvex {

// The web-links reply.
struct WebTokenData {
    std::optional<QString> token;
    // The top-up page.
    std::optional<QString> recharge;
    // The support page.
    std::optional<QString> help;

    static WebTokenData fromJson(const Json& object);
    Json toJson() const;

    bool operator==(const WebTokenData&) const = default;
};

}  // namespace tolvex
