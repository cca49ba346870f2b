#pragma once

#include <optional>

#include <QString>

namespace tolvex {

// The machine's public address and location as the first usable source gave them. Texts start
// empty and become absent where the answering source had no value; the coordinates stay 0 then.
struct IpModel {
    std::optional<QString> ip = QString();
    std::optional<QString> region = QString();
    std::optional<QString> isp = QString();
    std::optional<QString> country = QString();
    std::optional<QString> countryCode = QString();
    std::optional<QString> city = QString();
    double latitude = 0;
    double longitude = 0;

    friend bool operator==(const IpModel&, const IpModel&) = default;
};

}  // namespace tolvex
