#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QtGlobal>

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
};

// Service name to its settings, in the order the tool listed the services.
using MacProxyServiceStates = std::vector<std::pair<QString, MacProxyServiceState>>;

}  // namespace tolvex
