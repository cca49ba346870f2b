#include "di/app_exit.h"

#include <exception>

#include <QCoreApplication>
#include <qcoro/qcorotimer.h>

#include "common/app_logger.h"
#include "common/error_text.h"
#include "common/global_data.h"
#include "controller/node_controller.h"
#include "di/service_registry.h"
#include "services/system_proxy_service.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;

// The stop has said how it ended: disconnected, connectError, or connected for a core the
// daemon failed to stop, which the exit can do no more about than put the proxy back.
bool stopHeard(const NodeController& nodes) {
    const ClashCoreStatus status = nodes.vpnStatus();
    return status != ClashCoreStatus::disconnecting && status != ClashCoreStatus::connecting;
}

// Polled: the node controller counts its steps but does not signal their end. After a stop,
// its statuses are still on their way to the controller (streams deliver queued), and what the
// controller does on hearing them must end before the exit's restore.
QCoro::Task<> settle(const NodeController& nodes, bool stopped) {
    const auto deadline = std::chrono::steady_clock::now() + kExitSettleTimeout;
    const auto done = [&] { return nodes.settled() && (!stopped || stopHeard(nodes)); };
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        co_await QCoro::sleepFor(20ms);
    }
    if (!done()) {
        AppLogger::warn(QStringLiteral("exitApp: the node controller's steps did not end within "
                                       "%1 s; exiting anyway")
                            .arg(std::chrono::duration<double>(kExitSettleTimeout).count()));
    }
}

QCoro::Task<> stopAndRestore() {
    ServiceRegistry& registry = ServiceRegistry::instance();
    if (auto* nodes = registry.find<NodeController>()) {
        const ClashCoreStatus status = nodes->vpnStatus();
        const bool running =
            status == ClashCoreStatus::connected || status == ClashCoreStatus::connecting;
        if (running) {
            // The node controller's own stop: it also calls off a connect under way and any
            // choice waiting behind it, which would otherwise start a core after this one.
            nodes->stop();
        }
        // A status that came in meanwhile may have started an apply or a restore of its own; the
        // restore below must come after it, or it would find nothing to put back yet.
        co_await settle(*nodes, running);
    }
    if (auto* proxy = registry.find<SystemProxyService>()) {
        co_await proxy->restoreSystemProxy();
    }
}

}  // namespace

QCoro::Task<> waitForNodeControllerSteps() {
    if (auto* nodes = ServiceRegistry::instance().find<NodeController>()) {
        co_await settle(*nodes, false);
    }
}

QCoro::Task<> exitApp(EndProcess endProcess) {
    try {
        co_await stopAndRestore();
    } catch (...) {
        AppLogger::error(QStringLiteral("exitApp failed"), errorText(std::current_exception()));
    }
    GlobalData::flushPendingSave();
    if (endProcess) {
        endProcess(0);
    } else {
        QCoreApplication::exit(0);
    }
}

}  // namespace tolvex
