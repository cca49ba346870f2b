#pragma once

#include "helper_settings.h"

namespace tolvex::helper {

// The whole daemon: signals, then the socket server until the process ends. Gives the exit
// status when the server could not start: 0 after a failed socket set-up, 101 when the signal
// handling could not be set up.
int run_daemon(const HelperSettings& settings);

}  // namespace tolvex::helper
