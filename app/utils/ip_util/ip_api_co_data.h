#pragma once

#include <optional>

#include <QString>

#include "utils/ip_util/reply_fields.h"

namespace tolvex {

// The answer of the first public geolocation service ("/json/").
struct IpApiCoData {
    static constexpr const char* kName = "IpApiCoData";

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
    std::optional<QString> asn;
    std::optional<QString> org;

    static IpApiCoData fromJson(const Json& object) { return readReply<IpApiCoData>(object); }
    Json toJson() const { return writeReply(*this); }

    template <typename Self, typename Visit>
    static void fields(Self& self, Visit&& visit) {
        visit("ip", self.ip);
        visit("network", self.network);
        visit("version", self.version);
        visit("city", self.city);
        visit("region", self.region);
        visit("region_code", self.regionCode);
        visit("country", self.country);
        visit("country_name", self.countryName);
        visit("country_code", self.countryCode);
        visit("country_code_iso3", self.countryCodeIso3);
        visit("country_capital", self.countryCapital);
        visit("country_tld", self.countryTld);
        visit("continent_code", self.continentCode);
        visit("in_eu", self.inEu);
        visit("postal", self.postal);
        visit("latitude", self.latitude);
        visit("longitude", self.longitude);
        visit("timezone", self.timezone);
        visit("utc_offset", self.utcOffset);
        visit("country_calling_code", self.countryCallingCode);
        visit("currency", self.currency);
        visit("currency_name", self.currencyName);
        visit("languages", self.languages);
        visit("country_area", self.countryArea);
        visit("country_population", self.countryPopulation);
        visit("asn", self.asn);
        visit("org", self.org);
    }
};

}  // namespace tolvex
