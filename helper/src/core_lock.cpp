#include "core_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include "make_dirs.h"

namespace tolvex::helper {

UniqueFd acquire_core_lock(const std::filesystem::path& daemon_dir,
                           const std::filesystem::path& lock_path) {
    make_dirs(daemon_dir, 0755);
    // Never through a link: a root process must not be steered into creating or locking a file
    // somewhere else.
    UniqueFd fd(::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return UniqueFd();
    }
    return fd;
}

}  // namespace tolvex::helper
