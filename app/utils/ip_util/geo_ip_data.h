#pragma once

#include <optional>

#include <QString>

#include "utils/ip_util/reply_fields.h"

namespace tolvex {

// The answer of the second public geolocation service ("/v1/ip/geo.json"); it gives the
// coordinates as texts.
struct GeoIpData {
    static constexpr const char* kName = "GeoIpData";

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

    static GeoIpData fromJson(const Json& object) { return readReply<GeoIpData>(object); }
    Json toJson() const { return writeReply(*this); }

    template <typename Self, typename Visit>
    static void fields(Self& self, Visit&& visit) {
        visit("latitude", self.latitude);
        visit("longitude", self.longitude);
        visit("accuracy", self.accuracy);
        visit("timezone", self.timezone);
        visit("organization", self.organization);
        visit("asn", self.asn);
        visit("country", self.country);
        visit("area_code", self.areaCode);
        visit("organization_name", self.organizationName);
        visit("country_code", self.countryCode);
        visit("country_code3", self.countryCode3);
        visit("continent_code", self.continentCode);
        visit("ip", self.ip);
    }
};

}  // namespace tolvex
