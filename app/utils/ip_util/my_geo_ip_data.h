#pragma once

#include <optional>

#include <QString>

#include "utils/ip_util/reply_fields.h"

namespace tolvex {

// The location part of the backend's "/v1/geoIp" answer.
struct MyGeoIpDataData {
    static constexpr const char* kName = "MyGeoIpDataData";

    std::optional<QString> ip;
    std::optional<QString> country;
    std::optional<QString> countryCode;
    std::optional<QString> region;
    std::optional<QString> city;
    std::optional<QString> isp;
    std::optional<double> lat;
    std::optional<double> lon;

    static MyGeoIpDataData fromJson(const Json& object) {
        return readReply<MyGeoIpDataData>(object);
    }
    Json toJson() const { return writeReply(*this); }
    // Its JSON text.
    QString toString() const { return QString::fromStdString(toJson().dump()); }

    template <typename Self, typename Visit>
    static void fields(Self& self, Visit&& visit) {
        visit("ip", self.ip);
        visit("country", self.country);
        visit("countryCode", self.countryCode);
        visit("region", self.region);
        visit("city", self.city);
        visit("isp", self.isp);
        visit("lat", self.lat);
        visit("lon", self.lon);
    }
};

// The backend's "/v1/geoIp" answer: its own envelope around the location.
struct MyGeoIpData {
    static constexpr const char* kName = "MyGeoIpData";

    std::optional<qint64> code;
    std::optional<QString> msg;
    std::optional<MyGeoIpDataData> data;

    static MyGeoIpData fromJson(const Json& object) { return readReply<MyGeoIpData>(object); }
    Json toJson() const { return writeReply(*this); }

    template <typename Self, typename Visit>
    static void fields(Self& self, Visit&& visit) {
        visit("code", self.code);
        visit("msg", self.msg);
        visit("data", self.data);
    }
};

}  // namespace tolvex
