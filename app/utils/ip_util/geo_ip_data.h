#pragma once

#include <optional>

#include <QString>

#include "common/json.h"

namespace tolvex {

// The answer of the second public geolocation service ("/v1/ip/geo.json"); it gives the
// coordinates as texts.
struct GeoIpData {
    std::optional<QString> latitude;
    std::optional<QString> longitude;
    std::optional<qint64> accuracy;
    std::optional<QString> timezone;
    std::optional<QString> organization;
    std::optional<qint64> asn;
    std::optional<QString> country;
    std::optional<QString> areaCode;
    std::optional<QString> organizationName;
    std::optional<QString> countryCode;
    std::optional<QString> countryCode3;
    std::optional<QString> continentCode;
    std::optional<QString> ip;

    static GeoIpData fromJson(const Json& object);
    Json toJson() const;
};

}  // namespace tolvex
