/*
 * Ties each key of the first geolocation service's answer to its IpApiCoData member in one list
 * that fromJson and toJson share, so reading and writing use the same keys.
 */
#include "utils/ip_util/ip_api_co_data.h"

#include "model/json_fields.h"

namespace tolvex {
namespace {

// Both "country" and "country_name" are kept. IpUtils takes its model's country from "country",
// its provider from "org" and its coordinates from "latitude" and "longitude"; the other keys are
// read but not passed on.
constexpr auto kIpApiCoDataFields = std::tuple{
    json::field("ip", &IpApiCoData::ip),
    json::field("network", &IpApiCoData::network),
    json::field("version", &IpApiCoData::version),
    json::field("city", &IpApiCoData::city),
    json::field("region", &IpApiCoData::region),
    json::field("region_code", &IpApiCoData::regionCode),
    json::field("country", &IpApiCoData::country),
    json::field("country_name", &IpApiCoData::countryName),
    json::field("country_code", &IpApiCoData::countryCode),
    json::field("country_code_iso3", &IpApiCoData::countryCodeIso3),
    json::field("country_capital", &IpApiCoData::countryCapital),
    json::field("country_tld", &IpApiCoData::countryTld),
    json::field("continent_code", &IpApiCoData::continentCode),
    json::field("in_eu", &IpApiCoData::inEu),
    json::field("postal", &IpApiCoData::postal),
    json::field("latitude", &IpApiCoData::latitude),
    json::field("longitude", &IpApiCoData::longitude),
    json::field("timezone", &IpApiCoData::timezone),
    json::field("utc_offset", &IpApiCoData::utcOffset),
    json::field("country_calling_code", &IpApiCoData::countryCallingCode),
    json::field("currency", &IpApiCoData::currency),
    json::field("currency_name", &IpApiCoData::currencyName),
    json::field("languages", &IpApiCoData::languages),
    json::field("country_area", &IpApiCoData::countryArea),
    json::field("country_population", &IpApiCoData::countryPopulation),
    json::field("asn", &IpApiCoData::asn),
    json::field("org", &IpApiCoData::org),
};

}  // namespace

// Whatever this throws leaves IpUtils::_askService, and getIpInfo then counts the source as
// failed.
IpApiCoData IpApiCoData::fromJson(const Json& object) {
    return json::readRecord(object, kIpApiCoDataFields);
}

Json IpApiCoData::toJson() const {
    return json::writeRecord(*this, kIpApiCoDataFields);
}

}  // namespace tolvex
