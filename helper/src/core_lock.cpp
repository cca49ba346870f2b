#include "core_lock.h"

#include <fcntl.h>
#include <sys/file.h>

namespace tolvex::helper {

UniqueFd acquire_core_lock(const CoreFolder& daemon_folder) {
    // Never through a link: a root process must not be steered into creating or locking a file
    // somewhere else.
    UniqueFd fd(::openat(daemon_folder.fd(), "core.lock",
                         O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return UniqueFd();
    }
    return fd;
}

}  // namespace tolvex::helper
