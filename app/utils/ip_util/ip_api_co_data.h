/*
 * One answer of the first public geolocation service, with every key optional; fromJson and toJson
 * convert it through the key list in ip_api_co_data.cpp, and IpUtils::getIpInfo turns it into an
 * IpModel.
 */
#pragma once

#include <optional>

#include <QString>

#include "common/json.h"

namespace tolvex {

// The answer of the first public geolocation service ("/json/").
struct IpApiCoData {
    std::optional<QString> ip;
    std::optional<QString> network;
    std::optional<QString> version;
    std::optional<QString> city;
    std::optional<QString> region;
    std::optional<QString> regionCode;
    std::optional<QString> country;
    std::optional<QString> countryName;
    std::optional<QString> countryCode;
    std::optional<QString> countryCodeIso3;
    std::optional<QString> countryCapital;
    std::optional<QString> countryTld;
    std::optional<QString> continentCode;
    std::optional<bool> inEu;
    std::optional<Json> postal;
    // Numbers here, where GeoIpData gives texts; an absent value becomes 0 in the model.
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<QString> timezone;
    std::optional<QString> utcOffset;
    std::optional<QString> countryCallingCode;
    std::optional<QString> currency;
    std::optional<QString> currencyName;
    std::optional<QString> languages;
    std::optional<qint64> countryArea;
    std::optional<qint64> countryPopulation;
    // A text here, unlike GeoIpData's numeric asn.
    std::optional<QString> asn;
    std::optional<QString> org;

    static IpApiCoData fromJson(const Json& object);
    Json toJson() const;
};

}  // namespace tolvex
