#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "common/json.h"
#include "model/json_type_error.h"
#include "model/user_data.h"
#include "model/user_device.h"
#include "model/user_session.h"
#include "model/vpn_node_list.h"

namespace tolvex {

// Everything the user chooses and the app remembers between runs, stored as one JSON text.
// A new record holds the first-run values; a record read from JSON may differ (a stored state
// without "token" has no token at all, not the empty one).
struct AppData {
    // Session token of the signed-in or guest account.
    std::optional<QString> token = QString();
    UserData userData;
    UserDevice userDevice;
    UserSession userSession;
    // The chosen interface language code; empty until one is chosen.
    QString currentLocale;
    // The local proxy port, kept as text.
    QString proxyPort = QStringLiteral("20080");
    bool autoConnect = false;
    // Launch at login.
    bool startUp = false;
    // Start with the window hidden.
    bool background = false;
    // The UTC day of the first run, 2025-03-07.
    QString installDay;
    VpnNode selectNode = VpnNode::autoSelect();
    // The last node list received.
    std::vector<VpnNode> nodeList;
    std::vector<qint64> readMsgIds;
    // The chosen protocol, as a rule {"type": n, "title": text}; kept as it was stored.
    std::optional<Json> protocol = Json{{"type", 0}, {"title", "Auto"}};
    // Split tunnelling: 0 off, 1 the bypass lists go direct, 2 the route lists use the proxy.
    qint64 bypasserType = 0;
    std::vector<QString> bypassAppList;
    std::vector<QString> bypassSiteList;
    std::vector<QString> bypassSubList;
    std::vector<QString> routeAppList;
    std::vector<QString> routeSiteList;
    std::vector<QString> routeSubList;

    // Also reads the node and the node list from their names of earlier versions, "selectLine"
    // and "lineList", when the current names hold nothing.
    static AppData fromJson(const Json& object);
    // The same, field by field: a field of the wrong type keeps its new-record value and its
    // error goes to `unreadable`, so that one part of a stored state loses that part alone.
    static AppData fromJsonByField(const Json& object, std::vector<JsonTypeError>& unreadable);
    Json toJson() const;

    bool operator==(const AppData&) const = default;
};

}  // namespace tolvex
