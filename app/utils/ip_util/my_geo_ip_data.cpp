/*
 * Two key lists, one for the backend's "/v1/geoIp" envelope and one for the location inside it,
 * drive fromJson and toJson of both records. IpUtils reads the envelope and accepts its location
 * only when "code" is 0.
 */
#include "utils/ip_util/my_geo_ip_data.h"

#include "model/json_fields.h"

namespace tolvex {
namespace {

constexpr auto kMyGeoIpDataDataFields = std::tuple{
    json::field("ip", &MyGeoIpDataData::ip),
    json::field("country", &MyGeoIpDataData::country),
    json::field("countryCode", &MyGeoIpDataData::countryCode),
    json::field("region", &MyGeoIpDataData::region),
    json::field("city", &MyGeoIpDataData::city),
    json::field("isp", &MyGeoIpDataData::isp),
    json::field("lat", &MyGeoIpDataData::lat),
    json::field("lon", &MyGeoIpDataData::lon),
};

// "data" nests the location record; when it is absent, IpUtils converts an empty one, whose texts
// are all absent.
constexpr auto kMyGeoIpDataFields = std::tuple{
    json::field("code", &MyGeoIpData::code),
    json::field("msg", &MyGeoIpData::msg),
    json::field("data", &MyGeoIpData::data),
};

}  // namespace

MyGeoIpDataData MyGeoIpDataData::fromJson(const Json& object) {
    return json::readRecord(object, kMyGeoIpDataDataFields);
}

Json MyGeoIpDataData::toJson() const {
    return json::writeRecord(*this, kMyGeoIpDataDataFields);
}

QString MyGeoIpDataData::toString() const {
    return json::fromUtf8(toJson().dump());
}

MyGeoIpData MyGeoIpData::fromJson(const Json& object) {
    return json::readRecord(object, kMyGeoIpDataFields);
}

Json MyGeoIpData::toJson() const {
    return json::writeRecord(*this, kMyGeoIpDataFields);
}

}  // namespace tolvex
