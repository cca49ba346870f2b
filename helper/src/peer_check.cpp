/*
 * Finds the user behind a Unix socket connection and decides whether that user may use the daemon,
 * with root always let in.
 */
#include "peer_check.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvex::helper {

std::optional<uid_t> PeerCheck::peer_uid(int fd) {
#if defined(SO_PEERCRED)
    // Where SO_PEERCRED exists the kernel fills a ucred, and a reply of any other size counts as
    // unknown; elsewhere getpeereid gives the uid.
    struct ucred cred {};
    socklen_t size = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred) {
        return std::nullopt;
    }
    return cred.uid;
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (getpeereid(fd, &uid, &gid) != 0) {
        return std::nullopt;
    }
    return uid;
#endif
}

bool PeerCheck::allows(uid_t uid) const {
    if (uid == 0) {
        return true;
    }
    if (_allowed_user) {
        return uid == *_allowed_user;
    }
    // Read on every connection: the console user changes when someone else logs in.
    struct stat console {};
    // A console device that cannot be stat'ed refuses everyone but root.
    return stat(_console_device.c_str(), &console) == 0 && uid == console.st_uid;
}

}  // namespace tolvex::helper
