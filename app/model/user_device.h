#pragma once

#include <optional>

#include <QString>

#include "common/json.h"

namespace tolvex {

// The device descriptor that goes with the guest sign-in and, as Base64 of its JSON text, with
// every backend request.
struct UserDevice {
    std::optional<QString> model = QString();
    // The operating system's major version.
    std::optional<QString> osVersion;
    // The device's locale and its country code.
    std::optional<QString> language;
    std::optional<QString> deviceCountryCode;
    std::optional<QString> brand;
    // Also the guest sign-in's referrer.
    std::optional<QString> osType;
    std::optional<QString> appVersionName;
    std::optional<qint64> appVersionCode;
    std::optional<QString> osName;
    // From the public IP lookup.
    std::optional<QString> ipAddress;
    std::optional<QString> isp;
    std::optional<QString> countryCode;
    std::optional<QString> country;
    std::optional<QString> region;
    std::optional<QString> city;
    // The computer's name.
    std::optional<QString> deviceName;
    std::optional<QString> deviceCountry;
    // The system's device GUID; the guest sign-in's account.
    std::optional<QString> uuid;
    std::optional<QString> packageName;
    std::optional<QString> flavor;
    // From the public IP lookup.
    double lat = 0.0;
    double lon = 0.0;

    static UserDevice fromJson(const Json& object);
    Json toJson() const;
    // The writer's object as compact JSON text.
    QString toJsonText() const;

    bool operator==(const UserDevice&) const = default;
};

}  // namespace tolvex
