#include "core_lock.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace tolvex::helper {

Result<UniqueFd> acquire_core_lock(const CoreFolder& daemon_folder) {
    const std::string path = (daemon_folder.path() / "core.lock").string();
    const auto in_the_way = [&path](const char* what) {
        return Error{"lock file " + path + " " + what +
                     "; remove it, and the next start makes a new one"};
    };
    // Never through a link: a root process must not be steered into creating or locking a file
    // somewhere else. Never blocking either: a FIFO there would hold the core thread for good.
    UniqueFd fd(::openat(daemon_folder.fd(), "core.lock",
                         O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
    if (!fd.valid()) {
        switch (errno) {
            case ELOOP:
                return in_the_way("is a link");
            case EISDIR:
                return in_the_way("is a folder");
            case ENXIO:  // a FIFO nobody reads, a socket
                return in_the_way("is not a regular file");
            default:
                return system_error("cannot open lock file " + path);
        }
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return system_error("cannot read lock file " + path);
    }
    if (!S_ISREG(st.st_mode)) {
        return in_the_way("is not a regular file");
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return Error{"another Tolvex core is already active on this machine"};
        }
        return system_error("cannot lock " + path);
    }
    return fd;
}

}  // namespace tolvex::helper
