#pragma once

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

#include "channel/clash_ffi_runner.h"
#include "channel/mac_helper_client.h"
#include "channel/mac_helper_rpc_client.h"

namespace tolvex {

// How the process ends, with its exit code.
using EndProcess = std::function<void(int code)>;

// Ends the app so that nothing is left behind: a core that is connected or still connecting is
// stopped; once the node controller's own steps under way have ended (or kExitSettleTimeout has
// passed, logged), the system proxy is put back whenever it is applied, which also covers an
// exit while disconnecting; a debounced save still pending is written; then the process ends
// with code 0. A failure on the way is logged ("exitApp failed") and the process still ends.
//
// `endProcess` is QCoreApplication::exit when unset: the event loop returns, and main ends the
// network work after its last turn.
QCoro::Task<> exitApp(EndProcess endProcess = {});

// How long the exit waits for the node controller's steps under way: as long as its stop may
// take, so that the proxy is not put back while the stop is still under way. That is the
// daemon's ping, its stop, the "status" after a failed one, and then the in-process core's.
inline constexpr std::chrono::milliseconds kExitSettleTimeout =
    MacHelperRpcClient::kDefaultTimeout + MacHelperClient::kStopTimeout +
    MacHelperRpcClient::kDefaultTimeout + ClashFfiRunner::kStopGrace;

// Completes once nothing that the node controller started is still running, or after
// kExitSettleTimeout (logged). Whoever removes the services waits for it first: a step under
// way holds on to its service.
QCoro::Task<> waitForNodeControllerSteps();

}  // namespace tolvex
