#pragma once

#include <optional>

#include <QString>

#include "common/json.h"

namespace tolvex {

// The location part of the backend's "/v1/geoIp" answer.
struct MyGeoIpDataData {
    std::optional<QString> ip;
    std::optional<QString> country;
    std::optional<QString> countryCode;
    std::optional<QString> region;
    std::optional<QString> city;
    std::optional<QString> isp;
    std::optional<double> lat;
    std::optional<double> lon;

    static MyGeoIpDataData fromJson(const Json& object);
    Json toJson() const;
    // Its JSON text.
    QString toString() const;
};

// The backend's "/v1/geoIp" answer: its own envelope around the location.
struct MyGeoIpData {
    std::optional<qint64> code;
    std::optional<QString> msg;
    std::optional<MyGeoIpDataData> data;

    static MyGeoIpData fromJson(const Json& object);
    Json toJson() const;
};

}  // namespace tolvex
