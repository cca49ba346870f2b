#pragma once

#include <optional>

#include <QString>

#include "common/json.h"

namespace tolvex {

// The version-check reply.
struct UpdateModel {
    // Shown after " v".
    std::optional<QString> newAppVersion;
    std::optional<qint64> newAppBuild;
    std::optional<QString> updateTitle;
    std::optional<QString> updateContent;
    std::optional<bool> isForce;
    std::optional<bool> hasNewVersion;
    std::optional<bool> showDialog;
    std::optional<QString> appId;
    // The update feed's address for the platform updater.
    std::optional<QString> appUrl;

    static UpdateModel fromJson(const Json& object);
    Json toJson() const;

    bool operator==(const UpdateModel&) const = default;
};

}  // namespace tolvex
