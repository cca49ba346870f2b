#pragma once

#include <QString>

namespace tolvex {

// The connection status that the core client publishes. The client never publishes `none`;
// listeners hold it until they hear the first status.
enum class ClashCoreStatus {
    disconnected,
    connecting,
    connected,
    disconnecting,
    connectError,
    none
};

// "disconnected", "connecting", ...
QString name(ClashCoreStatus status);
// "ClashCoreStatus.disconnected", ...
QString toString(ClashCoreStatus status);

}  // namespace tolvex
