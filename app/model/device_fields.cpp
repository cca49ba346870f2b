/*
 * Checks each field of a device descriptor against what it may hold and clears the fields that
 * fail. An address must parse as an IP address, a country code must be two ASCII letters, the
 * other texts must pass the plain-line check within kMaxNameLength, and the coordinates must lie
 * on the globe. dropUnfit applies every check to a UserDevice in place and returns the names of
 * the fields it cleared, so a caller can report what was lost.
 */
#include "model/device_fields.h"

#include <algorithm>
#include <cmath>

#include <QHostAddress>

#include "common/plain_line.h"
#include "model/user_device.h"

namespace tolvex::device_fields {

bool isFitAddress(const std::optional<QString>& text) {
    // QHostAddress parses IPv4 and IPv6 text. Anything it cannot parse, such as a host name,
    // leaves it null and fails.
    return !text || text->isEmpty() || !QHostAddress(*text).isNull();
}

bool isFitCountryCode(const std::optional<QString>& text) {
    // Length counts UTF-16 units, so "US" passes on length and "USA" fails.
    return !text || text->isEmpty() ||
           (text->size() == 2 && std::all_of(text->begin(), text->end(), isAsciiLetter));
}

bool isFitName(const std::optional<QString>& text) {
    // An empty name gets no shortcut here; isPlainLine judges it like any other text.
    return !text || isPlainLine(*text, kMaxNameLength);
}

bool isOnGlobe(double latitude, double longitude) {
    // NaN fails both comparisons, so a NaN coordinate counts as off the globe.
    return std::abs(latitude) <= 90 && std::abs(longitude) <= 180;
}

QStringList dropUnfit(UserDevice& device) {
    QStringList dropped;
    const auto drop = [&dropped](std::optional<QString>& field, const char* name, bool fits) {
        if (!fits) {
            field = std::nullopt;
            dropped << QString::fromLatin1(name);
        }
    };
    drop(device.ipAddress, "ipAddress", isFitAddress(device.ipAddress));
    drop(device.countryCode, "countryCode", isFitCountryCode(device.countryCode));
    // Every other text field is judged by the name rule; a field of UserDevice is checked only
    // when it is listed here.
    const std::pair<std::optional<QString>*, const char*> names[] = {
        {&device.model, "model"},
        {&device.osVersion, "osVersion"},
        {&device.language, "language"},
        {&device.deviceCountryCode, "deviceCountryCode"},
        {&device.brand, "brand"},
        {&device.osType, "osType"},
        {&device.appVersionName, "appVersionName"},
        {&device.osName, "osName"},
        {&device.isp, "isp"},
        {&device.country, "country"},
        {&device.region, "region"},
        {&device.city, "city"},
        {&device.deviceName, "deviceName"},
        {&device.deviceCountry, "deviceCountry"},
        {&device.uuid, "uuid"},
        {&device.packageName, "packageName"},
        {&device.flavor, "flavor"},
    };
    for (const auto& [field, name] : names) {
        drop(*field, name, isFitName(*field));
    }
    // Both coordinates reset together even when only one is out of range, and they are reported as
    // one entry.
    if (!isOnGlobe(device.lat, device.lon)) {
        device.lat = 0;
        device.lon = 0;
        dropped << QStringLiteral("lat and lon");
    }
    return dropped;
}

}  // namespace tolvex::device_fields
