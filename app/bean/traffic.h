#pragma once

#include <string_view>

#include <QString>

namespace tolvex {

// One live-speed sample as the home page shows it: each speed in the unit its text names.
struct Traffic {
    static inline const QString kKbPerSecond = QStringLiteral("kb/s");
    static inline const QString kMbPerSecond = QStringLiteral("mb/s");

    double up = 0;
    double down = 0;
    QString upUnit = kKbPerSecond;
    QString downUnit = kKbPerSecond;

    // One message of the core's "/traffic" stream, a JSON object with the numbers "up" and
    // "down". Each is scaled by 0.1 / 1000 and shown in "kb/s", or, above 1000 of those, once
    // more divided by 1000 in "mb/s". Throws std::invalid_argument when the text is not JSON
    // or either number is missing or not a number.
    static Traffic fromTrafficMessage(std::string_view json);

    bool operator==(const Traffic&) const = default;
};

}  // namespace tolvex
