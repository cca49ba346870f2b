#pragma once

#include "core_folder.h"
#include "error.h"
#include "unique_fd.h"

namespace tolvex::helper {

// Opens and locks the machine-wide core lock file "core.lock" in the daemon's folder, so that one
// core runs on the machine at a time, across daemons and across core threads. The lock lasts
// while the descriptor is open. The error is "another Tolvex core is already active on this
// machine" when the lock is held elsewhere, and says what stands there instead when that is no
// regular file.
Result<UniqueFd> acquire_core_lock(const CoreFolder& daemon_folder);

}  // namespace tolvex::helper
