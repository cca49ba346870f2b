#pragma once

#include <optional>

#include <QString>

#include "common/json.h"

namespace tolvex {

// The signed-in account.
struct UserData {
    std::optional<QString> token;
    // Enters the signature of the usage reports; no report is made without it.
    std::optional<qint64> id;
    std::optional<qint64> eid;
    // Invitation number: the referral code and link.
    std::optional<qint64> userNumber;
    std::optional<QString> username;
    std::optional<QString> email;
    std::optional<QString> phone;
    std::optional<QString> displayName;
    std::optional<QString> avatar;
    std::optional<bool> havePassword;
    // "guest", "anonymous" or none mean not signed in.
    std::optional<QString> role;
    // Below 1 is a free account.
    qint64 level = 0;
    std::optional<QString> vipType;
    // End of the paid period, milliseconds since the Unix epoch.
    std::optional<qint64> expireTime;
    std::optional<qint64> status;
    // Users referred.
    qint64 agentNum = 0;
    qint64 freeTime = 0;
    // Referral bonus earned.
    double earn = 0.0;

    // The backend sends level, agentNum, freeTime and earn as numbers or as numeric text
    // depending on its version, so those four never fail: anything unreadable counts as 0.
    static UserData fromJson(const Json& object);
    Json toJson() const;

    // When the membership ends, in the interface language: "Expired" (localised) for a free
    // account, else the locale's numeric date and 24-hour time. A free account needs the root
    // navigator's context for its text and throws std::logic_error while there is none.
    QString getExpireTime() const;

    bool operator==(const UserData&) const = default;
};

}  // namespace tolvex
