/*
 * Maps each key of the third geolocation service's answer to its IpApiData member in one list read
 * by both fromJson and toJson.
 */
#include "utils/ip_util/ip_api_data.h"

#include "model/json_fields.h"

namespace tolvex {
namespace {

// The keys here are camelCase. IpUtils takes the address from "query", the region from
// "regionName" rather than "region", and the provider from "isp".
constexpr auto kIpApiDataFields = std::tuple{
    json::field("status", &IpApiData::status),
    json::field("country", &IpApiData::country),
    json::field("countryCode", &IpApiData::countryCode),
    json::field("region", &IpApiData::region),
    json::field("regionName", &IpApiData::regionName),
    json::field("city", &IpApiData::city),
    json::field("zip", &IpApiData::zip),
    json::field("lat", &IpApiData::lat),
    json::field("lon", &IpApiData::lon),
    json::field("timezone", &IpApiData::timezone),
    json::field("isp", &IpApiData::isp),
    json::field("org", &IpApiData::org),
    json::field("as", &IpApiData::as),
    json::field("query", &IpApiData::query),
};

}  // namespace

IpApiData IpApiData::fromJson(const Json& object) {
    return json::readRecord(object, kIpApiDataFields);
}

Json IpApiData::toJson() const {
    return json::writeRecord(*this, kIpApiDataFields);
}

}  // namespace tolvex
