#pragma once

#include <optional>

#include <QString>

#include "utils/ip_util/reply_fields.h"

namespace tolvex {

// The answer of the third public geolocation service ("/json"); the address is under "query".
struct IpApiData {
    static constexpr const char* kName = "IpApiData";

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

    static IpApiData fromJson(const Json& object) { return readReply<IpApiData>(object); }
    Json toJson() const { return writeReply(*this); }

    template <typename Self, typename Visit>
    static void fields(Self& self, Visit&& visit) {
        visit("status", self.status);
        visit("country", self.country);
        visit("countryCode", self.countryCode);
        visit("region", self.region);
        visit("regionName", self.regionName);
        visit("city", self.city);
        visit("zip", self.zip);
        visit("lat", self.lat);
        visit("lon", self.lon);
        visit("timezone", self.timezone);
        visit("isp", self.isp);
        visit("org", self.org);
        visit("as", self.as);
        visit("query", self.query);
    }
};

}  // namespace tolvex
