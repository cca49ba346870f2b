#pragma once

#include <filesystem>

#include <sys/types.h>

namespace tolvex::helper {

// Creates `dir` and its missing parents with `mode` (less the umask). Failures are not reported:
// whoever needs the folder finds out when it uses it.
void make_dirs(const std::filesystem::path& dir, mode_t mode);

}  // namespace tolvex::helper
