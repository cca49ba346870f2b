/*
 * Converts the device descriptor to and from JSON with one table of twenty-two keys, shared by the
 * reader and the writer. toJsonText renders the writer's object as compact text, so the text
 * always carries the same keys the table names.
 */
#include "model/user_device.h"

#include "model/json_fields.h"

namespace tolvex {
namespace {

// The key order here is the order the writer is handed the fields. lat and lon are plain doubles
// rather than optionals, so they always hold a value.
constexpr auto kUserDeviceFields = std::tuple{
    json::field("model", &UserDevice::model),
    json::field("osVersion", &UserDevice::osVersion),
    json::field("language", &UserDevice::language),
    json::field("deviceCountryCode", &UserDevice::deviceCountryCode),
    json::field("brand", &UserDevice::brand),
    json::field("osType", &UserDevice::osType),
    json::field("appVersionName", &UserDevice::appVersionName),
    json::field("appVersionCode", &UserDevice::appVersionCode),
    json::field("osName", &UserDevice::osName),
    json::field("ipAddress", &UserDevice::ipAddress),
    json::field("isp", &UserDevice::isp),
    json::field("countryCode", &UserDevice::countryCode),
    json::field("country", &UserDevice::country),
    json::field("region", &UserDevice::region),
    json::field("city", &UserDevice::city),
    json::field("deviceName", &UserDevice::deviceName),
    json::field("deviceCountry", &UserDevice::deviceCountry),
    json::field("uuid", &UserDevice::uuid),
    json::field("packageName", &UserDevice::packageName),
    json::field("flavor", &UserDevice::flavor),
    json::field("lat", &UserDevice::lat),
    json::field("lon", &UserDevice::lon),
};

}  // namespace

UserDevice UserDevice::fromJson(const Json& object) {
    return json::readRecord(object, kUserDeviceFields);
}

Json UserDevice::toJson() const {
    return json::writeRecord(*this, kUserDeviceFields);
}

// Because this goes through toJson, any change to the field table shows up in this text as well.
QString UserDevice::toJsonText() const {
    return json::compactText(toJson());
}

}  // namespace tolvex
