/*
 * Lists once which JSON key of the second geolocation service's answer fills which GeoIpData
 * member, and fromJson and toJson both walk that one list, so a key renamed or added there changes
 * reading and writing together.
 */
#include "utils/ip_util/geo_ip_data.h"

#include "model/json_fields.h"

namespace tolvex {
namespace {

// The service's snake_case keys, such as "area_code" and "organization_name", map to camel-case
// members; "latitude" and "longitude" stay texts.
constexpr auto kGeoIpDataFields = std::tuple{
    json::field("latitude", &GeoIpData::latitude),
    json::field("longitude", &GeoIpData::longitude),
    json::field("accuracy", &GeoIpData::accuracy),
    json::field("timezone", &GeoIpData::timezone),
    json::field("organization", &GeoIpData::organization),
    json::field("asn", &GeoIpData::asn),
    json::field("country", &GeoIpData::country),
    json::field("area_code", &GeoIpData::areaCode),
    json::field("organization_name", &GeoIpData::organizationName),
    json::field("country_code", &GeoIpData::countryCode),
    json::field("country_code3", &GeoIpData::countryCode3),
    json::field("continent_code", &GeoIpData::continentCode),
    json::field("ip", &GeoIpData::ip),
};

}  // namespace

GeoIpData GeoIpData::fromJson(const Json& object) {
    return json::readRecord(object, kGeoIpDataFields);
}

Json GeoIpData::toJson() const {
    return json::writeRecord(*this, kGeoIpDataFields);
}

}  // namespace tolvex
