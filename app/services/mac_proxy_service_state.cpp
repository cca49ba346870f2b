/*
 * Maps the three proxy-settings records to and from JSON through field tables handed to
 * json::readRecord and json::writeRecord. Each table pairs a JSON key with a member pointer. The
 * state's members use json::field, while an entry's and a saved proxy's members use
 * json::requiredField.
 */
#include "services/mac_proxy_service_state.h"

#include "model/json_fields.h"

namespace tolvex {
namespace {

using State = MacProxyServiceState;

// These keys are what saved settings are read back by, so renaming one leaves values saved under
// the old key unread.
constexpr auto kStateFields = std::tuple{
    json::field("autoProxyEnabled", &State::autoProxyEnabled),
    json::field("autoProxyUrl", &State::autoProxyUrl),
    json::field("webEnabled", &State::webEnabled),
    json::field("webHost", &State::webHost),
    json::field("webPort", &State::webPort),
    json::field("secureWebEnabled", &State::secureWebEnabled),
    json::field("secureWebHost", &State::secureWebHost),
    json::field("secureWebPort", &State::secureWebPort),
    json::field("socksEnabled", &State::socksEnabled),
    json::field("socksHost", &State::socksHost),
    json::field("socksPort", &State::socksPort),
};

constexpr auto kEntryFields = std::tuple{
    json::requiredField("service", &MacProxyServiceEntry::service),
    json::requiredField("state", &MacProxyServiceEntry::state),
};

constexpr auto kSavedFields = std::tuple{
    json::requiredField("port", &SavedSystemProxy::port),
    json::requiredField("services", &SavedSystemProxy::services),
};

}  // namespace

MacProxyServiceState MacProxyServiceState::fromJson(const Json& json) {
    return json::readRecord(json, kStateFields);
}

Json MacProxyServiceState::toJson() const {
    return json::writeRecord(*this, kStateFields);
}

MacProxyServiceEntry MacProxyServiceEntry::fromJson(const Json& json) {
    return json::readRecord(json, kEntryFields);
}

Json MacProxyServiceEntry::toJson() const {
    return json::writeRecord(*this, kEntryFields);
}

SavedSystemProxy SavedSystemProxy::fromJson(const Json& json) {
    return json::readRecord(json, kSavedFields);
}

Json SavedSystemProxy::toJson() const {
    return json::writeRecord(*this, kSavedFields);
}

}  // namespace tolvex
