#pragma once

#include <functional>

#include <QMetaObject>
#include <QObject>

#include "channel/clash_core_status.h"

namespace tolvex {

// The broadcast stream of connection statuses. Every listener hears each status in a later
// turn of the event loop, in the order published; a listener hears only what is published
// after it began to listen.
class ClashCoreStatusStream : public QObject {
    Q_OBJECT

public:
    using Listener = std::function<void(ClashCoreStatus)>;

    // Listens for as long as `context` lives or until the connection is cut.
    QMetaObject::Connection listen(QObject* context, Listener listener);

    void publish(ClashCoreStatus status);

signals:
    void statusChanged(tolvex::ClashCoreStatus status);
};

}  // namespace tolvex
