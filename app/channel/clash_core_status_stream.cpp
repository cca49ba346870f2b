#include "channel/clash_core_status_stream.h"

namespace tolvex {

QMetaObject::Connection ClashCoreStatusStream::listen(QObject* context, Listener listener) {
    // Queued always: who hears a status is fixed when it is published, and nobody hears it
    // inside the step that published it.
    return connect(this, &ClashCoreStatusStream::statusChanged, context, std::move(listener),
                   Qt::QueuedConnection);
}

void ClashCoreStatusStream::publish(ClashCoreStatus status) {
    emit statusChanged(status);
}

}  // namespace tolvex
