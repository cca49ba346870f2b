/*
 * Turns a connection status into text, either its bare name or that name with "ClashCoreStatus."
 * in front.
 */
#include "channel/clash_core_status.h"

namespace tolvex {

QString name(ClashCoreStatus status) {
    switch (status) {
        case ClashCoreStatus::disconnected:
            return QStringLiteral("disconnected");
        case ClashCoreStatus::connecting:
            return QStringLiteral("connecting");
        case ClashCoreStatus::connected:
            return QStringLiteral("connected");
        case ClashCoreStatus::disconnecting:
            return QStringLiteral("disconnecting");
        case ClashCoreStatus::connectError:
            return QStringLiteral("connectError");
        // Both none and any value outside the listed cases leave the switch and give "none".
        case ClashCoreStatus::none:
            break;
    }
    return QStringLiteral("none");
}

// For example, connected gives "ClashCoreStatus.connected".
QString toString(ClashCoreStatus status) {
    return QStringLiteral("ClashCoreStatus.") + name(status);
}

}  // namespace tolvex
