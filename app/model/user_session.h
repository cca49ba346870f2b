#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "common/json.h"

namespace tolvex {

// The device of a signed-in session.
struct SessionDevice {
    // The id that the device kick-out sends.
    std::optional<qint64> eid;
    std::optional<QString> appVersionName;
    std::optional<qint64> appVersionCode;
    std::optional<QString> osType;
    std::optional<QString> osVersion;
    std::optional<QString> osName;
    std::optional<QString> deviceName;
    std::optional<QString> model;
    std::optional<QString> brand;
    std::optional<QString> language;
    std::optional<QString> uuid;
    std::optional<QString> simCode;
    std::optional<QString> deviceCountry;

    static SessionDevice fromJson(const Json& object);
    Json toJson() const;

    bool operator==(const SessionDevice&) const = default;
};

// One signed-in session of the account.
struct UserSessionItem {
    std::optional<qint64> userId;
    std::optional<QString> token;
    // Sign-in time, milliseconds since the Unix epoch.
    std::optional<qint64> createTime;
    std::optional<qint64> ttl;
    std::optional<bool> invalid;
    std::optional<QString> role;
    std::optional<qint64> level;
    std::optional<qint64> expireTime;
    std::optional<SessionDevice> device;

    static UserSessionItem fromJson(const Json& object);
    Json toJson() const;

    // The local day of the sign-in as 2025-03-07, whatever the interface language.
    QString getLoginTime() const;

    bool operator==(const UserSessionItem&) const = default;
};

// The account's signed-in sessions.
struct UserSession {
    // Most devices allowed at once.
    std::optional<qint64> maxClient;
    std::vector<UserSessionItem> list;

    // "list" is required: a reply without it is not a session list.
    static UserSession fromJson(const Json& object);
    Json toJson() const;

    bool operator==(const UserSession&) const = default;
};

}  // namespace tolvex
