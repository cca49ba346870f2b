#pragma once

#include <filesystem>

#include "unique_fd.h"

namespace tolvex::helper {

// Opens and locks the machine-wide core lock file, so that one core runs on the machine at a
// time, across daemons and across core threads. The lock lasts while the descriptor is open;
// an invalid descriptor means the lock is held elsewhere or the file cannot be opened.
UniqueFd acquire_core_lock(const std::filesystem::path& daemon_dir,
                           const std::filesystem::path& lock_path);

}  // namespace tolvex::helper
