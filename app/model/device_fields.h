#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace tolvex {

struct UserDevice;

// What the device descriptor may hold. Every field goes into the device header of each backend
// request and into the stored state; a front end refuses headers of some kilobytes, which
// would cut the app off its backend for as long as the state holds the text. The same checks
// judge a public IP answer when it is fetched and the stored descriptor when it is read.
namespace device_fields {

// The longest a name (a place, a provider, the computer's) may be.
inline constexpr qsizetype kMaxNameLength = 128;

// Absent, empty or an IP address.
bool isFitAddress(const std::optional<QString>& text);
// Absent, empty or two ASCII letters.
bool isFitCountryCode(const std::optional<QString>& text);
// Absent, or one line of at most kMaxNameLength characters.
bool isFitName(const std::optional<QString>& text);
bool isOnGlobe(double latitude, double longitude);

// Drops (to none, or 0 for the coordinates) each field of `device` that does not fit, and
// names the fields dropped ("city", "lat and lon").
QStringList dropUnfit(UserDevice& device);

}  // namespace device_fields
}  // namespace tolvex
