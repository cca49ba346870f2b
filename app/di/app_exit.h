#pragma once

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

namespace tolvex {

// How the process ends, with its exit code.
using EndProcess = std::function<void(int code)>;

// Ends the app so that nothing is left behind: a core that is connected or still connecting is
// stopped; once the node controller's own steps under way have ended (at most
// kExitSettleTimeout), the system proxy is put back whenever it is applied, which also covers an
// exit while disconnecting; a debounced save still pending is written; then the process ends
// with code 0. A failure on the way is logged ("exitApp failed") and the process still ends.
//
// `endProcess` is QCoreApplication::exit when unset: the event loop returns, and main ends the
// network work after its last turn.
QCoro::Task<> exitApp(EndProcess endProcess = {});

// How long the exit waits for the node controller's steps under way.
inline constexpr std::chrono::seconds kExitSettleTimeout{10};

// Completes once nothing that the node controller started is still running, or after
// kExitSettleTimeout (logged). Whoever removes the services waits for it first: a step under
// way holds on to its service.
QCoro::Task<> waitForNodeControllerSteps();

}  // namespace tolvex
