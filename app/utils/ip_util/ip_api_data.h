#pragma once

#include <optional>

#include <QString>

#include "common/json.h"

namespace tolvex {

// The answer of the third public geolocation service ("/json"); the address is under "query".
struct IpApiData {
    std::optional<QString> status;
    std::optional<QString> country;
    std::optional<QString> countryCode;
    std::optional<QString> region;
    std::optional<QString> regionName;
    std::optional<QString> city;
    std::optional<QString> zip;
    std::optional<double> lat;
    std::optional<double> lon;
    std::optional<QString> timezone;
    std::optional<QString> isp;
    std::optional<QString> org;
    std::optional<QString> as;
    std::optional<QString> query;

    static IpApiData fromJson(const Json& object);
    Json toJson() const;
};

}  // namespace tolvex
