/*
 * Reads and writes the stored app state through a single field table, so the keys written are the
 * keys read back. fromJson fails on the first unreadable field. fromJsonByField collects every
 * field's error and keeps the start value of each field it could not read. Both fall back to the
 * earlier key names for the selected node and the node list. readMsgIds has its own rule so that
 * null entries count as 0.
 */
#include "model/app_data.h"

#include "model/json_fields.h"

namespace tolvex {
namespace {

// Each id a number (a fraction cut off) or null, which counts as 0.
std::vector<qint64> readMessageIds(const Json* value) {
    // A rule is called even when the key is absent or null, so here that case gives an empty list
    // instead of keeping the start value.
    if (value == nullptr) {
        return {};
    }
    // An entry that is neither null nor a number throws, and listOf adds its index to the error. A
    // fraction such as 3.7 becomes 3.
    return json::listOf(*value, [](const Json& id) -> qint64 {
        return id.is_null() ? 0 : json::wholeNumberOf(id);
    });
}

constexpr auto kAppDataFields = std::tuple{
    json::field("token", &AppData::token),
    json::field("userData", &AppData::userData),
    json::field("userDevice", &AppData::userDevice),
    json::field("userSession", &AppData::userSession),
    json::field("currentLocale", &AppData::currentLocale),
    json::field("proxyPort", &AppData::proxyPort),
    json::field("autoConnect", &AppData::autoConnect),
    json::field("startUp", &AppData::startUp),
    json::field("background", &AppData::background),
    json::field("installDay", &AppData::installDay),
    json::field("selectNode", &AppData::selectNode),
    json::field("nodeList", &AppData::nodeList),
    json::ruledField("readMsgIds", &AppData::readMsgIds, readMessageIds),
    json::field("protocol", &AppData::protocol),
    json::field("bypasserType", &AppData::bypasserType),
    json::field("bypassAppList", &AppData::bypassAppList),
    json::field("bypassSiteList", &AppData::bypassSiteList),
    json::field("bypassSubList", &AppData::bypassSubList),
    json::field("routeAppList", &AppData::routeAppList),
    json::field("routeSiteList", &AppData::routeSiteList),
    json::field("routeSubList", &AppData::routeSubList),
};

}  // namespace

AppData AppData::fromJson(const Json& object) {
    std::vector<JsonTypeError> unreadable;
    AppData data = fromJsonByField(object, unreadable);
    // Every field has been tried by this point; only the first error is thrown.
    if (!unreadable.empty()) {
        throw unreadable.front();
    }
    return data;
}

AppData AppData::fromJsonByField(const Json& object, std::vector<JsonTypeError>& unreadable) {
    AppData data = json::readRecordByField(object, kAppDataFields, unreadable);
    // json::field returns nullptr for a null value as well as an absent key, so a stored null
    // under "selectNode" also falls back to "selectLine".
    if (json::field(object, "selectNode") == nullptr) {
        json::readIntoOrKeep(data, object, json::field("selectLine", &AppData::selectNode),
                             unreadable);
    }
    // When the old key is also absent, the value read above stays, because these fields are
    // neither optional nor required.
    if (json::field(object, "nodeList") == nullptr) {
        json::readIntoOrKeep(data, object, json::field("lineList", &AppData::nodeList),
                             unreadable);
    }
    return data;
}

Json AppData::toJson() const {
    return json::writeRecord(*this, kAppDataFields);
}

}  // namespace tolvex
