#pragma once

#include <QMetaType>
#include <QString>

namespace tolvex {

// The connection status that the core client publishes. `none` is never published: listeners
// hold it before they hear the first status.
enum class ClashCoreStatus {
    disconnected,
    connecting,
    connected,
    disconnecting,
    connectError,
    none
};

// "ClashCoreStatus.connected", ...
QString toString(ClashCoreStatus status);

}  // namespace tolvex

Q_DECLARE_METATYPE(tolvex::ClashCoreStatus)
