/*
 * Converts the account's session list to and from JSON in three nested levels: the reply holds a
 * list of sessions, and each session may hold the device it signed in from. Each level has its own
 * field table, used by both the shared reader and the writer. Only the reply's "list" is required;
 * getLoginTime formats a session's sign-in time.
 */
#include "model/user_session.h"

#include <QDateTime>

#include "model/json_fields.h"

namespace tolvex {
namespace {

// The device is identified by a numeric eid, the value the kick-out sends, alongside the same
// descriptive keys the app reports about itself.
constexpr auto kDeviceFields = std::tuple{
    json::field("eid", &SessionDevice::eid),
    json::field("appVersionName", &SessionDevice::appVersionName),
    json::field("appVersionCode", &SessionDevice::appVersionCode),
    json::field("osType", &SessionDevice::osType),
    json::field("osVersion", &SessionDevice::osVersion),
    json::field("osName", &SessionDevice::osName),
    json::field("deviceName", &SessionDevice::deviceName),
    json::field("model", &SessionDevice::model),
    json::field("brand", &SessionDevice::brand),
    json::field("language", &SessionDevice::language),
    json::field("uuid", &SessionDevice::uuid),
    json::field("simCode", &SessionDevice::simCode),
    json::field("deviceCountry", &SessionDevice::deviceCountry),
};

// The nested "device" key maps to an optional SessionDevice, so a session without device details
// still reads.
constexpr auto kSessionItemFields = std::tuple{
    json::field("userId", &UserSessionItem::userId),
    json::field("token", &UserSessionItem::token),
    json::field("createTime", &UserSessionItem::createTime),
    json::field("ttl", &UserSessionItem::ttl),
    json::field("invalid", &UserSessionItem::invalid),
    json::field("role", &UserSessionItem::role),
    json::field("level", &UserSessionItem::level),
    json::field("expireTime", &UserSessionItem::expireTime),
    json::field("device", &UserSessionItem::device),
};

// requiredField makes "list" mandatory for the reply, unlike maxClient, which may be absent.
constexpr auto kSessionFields = std::tuple{
    json::field("maxClient", &UserSession::maxClient),
    json::requiredField("list", &UserSession::list),
};

}  // namespace

SessionDevice SessionDevice::fromJson(const Json& object) {
    return json::readRecord(object, kDeviceFields);
}

Json SessionDevice::toJson() const {
    return json::writeRecord(*this, kDeviceFields);
}

UserSessionItem UserSessionItem::fromJson(const Json& object) {
    return json::readRecord(object, kSessionItemFields);
}

Json UserSessionItem::toJson() const {
    return json::writeRecord(*this, kSessionItemFields);
}

QString UserSessionItem::getLoginTime() const {
    // A missing createTime falls back to 0, giving the local day of the Unix epoch. The fixed
    // yyyy-MM-dd pattern ignores the interface locale.
    return QDateTime::fromMSecsSinceEpoch(createTime.value_or(0))
        .toString(QStringLiteral("yyyy-MM-dd"));
}

UserSession UserSession::fromJson(const Json& object) {
    return json::readRecord(object, kSessionFields);
}

Json UserSession::toJson() const {
    return json::writeRecord(*this, kSessionFields);
}

}  // namespace tolvex
