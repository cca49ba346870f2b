/*
 * Converts the version-check reply to and from JSON through one table of nine keys. The shared
 * reader and writer both walk that table, so a key added here is read and written alike.
 */
#include "model/update_model.h"

#include "model/json_fields.h"

namespace tolvex {
namespace {

// Each key matches its member's name exactly, so the written object uses the same names the
// backend sends.
constexpr auto kUpdateModelFields = std::tuple{
    json::field("newAppVersion", &UpdateModel::newAppVersion),
    json::field("newAppBuild", &UpdateModel::newAppBuild),
    json::field("updateTitle", &UpdateModel::updateTitle),
    json::field("updateContent", &UpdateModel::updateContent),
    json::field("isForce", &UpdateModel::isForce),
    json::field("hasNewVersion", &UpdateModel::hasNewVersion),
    json::field("showDialog", &UpdateModel::showDialog),
    json::field("appId", &UpdateModel::appId),
    json::field("appUrl", &UpdateModel::appUrl),
};

}  // namespace

UpdateModel UpdateModel::fromJson(const Json& object) {
    return json::readRecord(object, kUpdateModelFields);
}

Json UpdateModel::toJson() const {
    return json::writeRecord(*this, kUpdateModelFields);
}

}  // namespace tolvex
