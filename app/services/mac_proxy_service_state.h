#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QtGlobal>

#include "common/json.h"

namespace tolvex {

// One network service's proxy settings as they were read before an apply. A present host or
// URL is trimmed, not empty, and neither "0.0.0.0" nor "(null)"; a present port is at least 1.
struct MacProxyServiceState {
    bool autoProxyEnabled = false;
    std::optional<QString> autoProxyUrl;
    bool webEnabled = false;
    std::optional<QString> webHost;
    std::optional<qint64> webPort;
    bool secureWebEnabled = false;
    std::optional<QString> secureWebHost;
    std::optional<qint64> secureWebPort;
    bool socksEnabled = false;
    std::optional<QString> socksHost;
    std::optional<qint64> socksPort;

    bool operator==(const MacProxyServiceState&) const = default;

    static MacProxyServiceState fromJson(const Json& json);
    Json toJson() const;
};

// A network service's name with its settings.
struct MacProxyServiceEntry {
    QString service;
    MacProxyServiceState state;

    bool operator==(const MacProxyServiceEntry&) const = default;

    static MacProxyServiceEntry fromJson(const Json& json);
    Json toJson() const;
};

// Services with their settings, in the order the tool listed the services; a name at most once.
using MacProxyServiceStates = std::vector<MacProxyServiceEntry>;

// What the preferences keep while the services point at the core: the settings to write back
// and the port they point at, so that a start after a crash can put them back.
struct SavedSystemProxy {
    qint64 port = 0;
    MacProxyServiceStates services;

    static SavedSystemProxy fromJson(const Json& json);
    Json toJson() const;
};

}  // namespace tolvex
