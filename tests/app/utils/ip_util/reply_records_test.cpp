/*
 * Tests the reply records of the geolocation services and the backend. toJson writes every field
 * under its reply key in a fixed order, as null when absent. fromJson converts numbers to the
 * field's type, keeps free JSON values as they are and ignores unknown keys. A value of the wrong
 * type throws JsonTypeError for the whole reply. The backend record must also survive a write and
 * read, and its text must be its compact JSON.
 */
#include <gtest/gtest.h>

#include "model/json_type_error.h"
#include "utils/ip_util/geo_ip_data.h"
#include "utils/ip_util/ip_api_co_data.h"
#include "utils/ip_util/ip_api_data.h"
#include "utils/ip_util/my_geo_ip_data.h"

namespace tolvex {
namespace {

// The keys come out in the Json object's iteration order, which the first test compares with the
// expected order.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(ReplyRecordsTest, WritersUseTheReplyKeysInOrderAndWriteAbsentFieldsAsNull) {
    // Default-constructed records have every field absent, so every written value must be null.
    const std::pair<Json, std::vector<std::string>> cases[] = {
        {IpApiCoData().toJson(),
         {"ip",
          "network",
          "version",
          "city",
          "region",
          "region_code",
          "country",
          "country_name",
          "country_code",
          "country_code_iso3",
          "country_capital",
          "country_tld",
          "continent_code",
          "in_eu",
          "postal",
          "latitude",
          "longitude",
          "timezone",
          "utc_offset",
          "country_calling_code",
          "currency",
          "currency_name",
          "languages",
          "country_area",
          "country_population",
          "asn",
          "org"}},
        {GeoIpData().toJson(),
         {"latitude", "longitude", "accuracy", "timezone", "organization", "asn", "country",
          "area_code", "organization_name", "country_code", "country_code3", "continent_code",
          "ip"}},
        {IpApiData().toJson(),
         {"status", "country", "countryCode", "region", "regionName", "city", "zip", "lat", "lon",
          "timezone", "isp", "org", "as", "query"}},
        {MyGeoIpData().toJson(), {"code", "msg", "data"}},
        {MyGeoIpDataData().toJson(),
         {"ip", "country", "countryCode", "region", "city", "isp", "lat", "lon"}},
    };
    for (const auto& [json, keys] : cases) {
        EXPECT_EQ(keysOf(json), keys);
        for (const auto& [key, value] : json.items()) {
            EXPECT_TRUE(value.is_null()) << key;
        }
    }
}

TEST(ReplyRecordsTest, ReadsNumbersAndAnyValueAsTheirFieldsSay) {
    // The integer 52 reads as 52.0, and 357114.9 and -3.9 are cut toward zero to 357114 and -3. An
    // explicit null city and a missing org are both absent, the object under "postal" is kept
    // whole, and the unknown key is ignored.
    const IpApiCoData reply = IpApiCoData::fromJson(Json::parse(R"({
        "ip": "203.0.113.7", "in_eu": true, "postal": {"code": 10115},
        "latitude": 52, "longitude": 13.4, "country_area": 357114.9,
        "country_population": -3.9, "city": null, "unknown": [1, 2]})"));
    EXPECT_EQ(reply.ip, QStringLiteral("203.0.113.7"));
    EXPECT_EQ(reply.inEu, true);
    EXPECT_EQ(reply.postal, Json::parse(R"({"code": 10115})"));
    EXPECT_EQ(reply.latitude, 52.0);
    EXPECT_EQ(reply.longitude, 13.4);
    EXPECT_EQ(reply.countryArea, 357114);
    EXPECT_EQ(reply.countryPopulation, -3);
    EXPECT_EQ(reply.city, std::nullopt);
    EXPECT_EQ(reply.org, std::nullopt);
}

TEST(ReplyRecordsTest, AValueOfTheWrongTypeFailsTheWholeReply) {
    // GeoIpData refuses a numeric latitude, and 1e300 does not fit its accuracy field. A top-level
    // list fails as well as a wrong field.
    const std::pair<const char*, std::function<void(const Json&)>> cases[] = {
        {R"({"ip": 5})", IpApiCoData::fromJson},
        {R"({"in_eu": "yes"})", IpApiCoData::fromJson},
        {R"({"latitude": "52.5"})", IpApiCoData::fromJson},
        {R"({"country_area": "large"})", IpApiCoData::fromJson},
        {R"({"latitude": 52.5})", GeoIpData::fromJson},
        {R"({"accuracy": 1e300})", GeoIpData::fromJson},
        {R"({"lat": true})", IpApiData::fromJson},
        {R"({"code": "0"})", MyGeoIpData::fromJson},
        {R"({"data": []})", MyGeoIpData::fromJson},
        {R"({"data": {"lon": "10"}})", MyGeoIpData::fromJson},
        {R"([{"ip": "203.0.113.7"}])", IpApiData::fromJson},
    };
    for (const auto& [text, read] : cases) {
        // Each reader must throw rather than return a partly filled record.
        EXPECT_THROW(read(Json::parse(text)), JsonTypeError) << text;
    }
}

TEST(ReplyRecordsTest, BackendLocationRoundTripsAndItsTextIsItsJson) {
    const MyGeoIpData reply = MyGeoIpData::fromJson(
        Json::parse(R"({"code": 0, "data": {"ip": "203.0.113.7", "lat": 1}})"));
    ASSERT_TRUE(reply.data);
    // Absent fields are written as null, and the integer latitude 1 comes back as 1.0 because the
    // field holds a floating value.
    EXPECT_EQ(reply.data->toString(),
              QStringLiteral(R"({"ip":"203.0.113.7","country":null,"countryCode":null,)"
                             R"("region":null,"city":null,"isp":null,"lat":1.0,"lon":null})"));
    // Reading the written JSON back must give the same JSON.
    EXPECT_EQ(MyGeoIpData::fromJson(reply.toJson()).toJson(), reply.toJson());
    // An explicit null "data" reads as absent.
    EXPECT_FALSE(MyGeoIpData::fromJson(Json::parse(R"({"code": 0, "data": null})")).data);
}

}  // namespace
}  // namespace tolvex
