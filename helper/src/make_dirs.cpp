/*
 * Calls mkdir on each prefix of the path in turn, ignoring every result.
 */
#include "make_dirs.h"

#include <sys/stat.h>

namespace tolvex::helper {

void make_dirs(const std::filesystem::path& dir, mode_t mode) {
    std::filesystem::path partial;
    for (const auto& part : dir) {
        partial /= part;
        ::mkdir(partial.c_str(), mode);
    }
}

}  // namespace tolvex::helper
