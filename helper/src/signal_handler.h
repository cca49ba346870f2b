#pragma once

#include "core_runner.h"
#include "error.h"

namespace tolvex::helper {

// SIGINT and SIGTERM stop the core and then end the process with status 0. The handlers only
// hand the signal to a thread of their own through a pipe; only the first signal is acted on.
Status setup_signal_handler(CoreRunner& runner);

}  // namespace tolvex::helper
