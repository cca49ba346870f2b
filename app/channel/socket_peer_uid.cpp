/*
 * Reads the peer's uid from the kernel: through SO_PEERCRED where the platform defines it,
 * otherwise through getpeereid.
 */
#include "channel/socket_peer_uid.h"

#include <sys/socket.h>
#include <unistd.h>

namespace tolvex {

std::optional<uid_t> socketPeerUid(qintptr descriptor) {
    const int fd = static_cast<int>(descriptor);
    if (fd < 0) {
        return std::nullopt;
    }
#if defined(SO_PEERCRED)
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    // A short answer counts as failure, so a partly filled ucred is never read.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials) {
        return std::nullopt;
    }
    return credentials.uid;
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(fd, &uid, &gid) != 0) {
        return std::nullopt;
    }
    return uid;
#endif
}

}  // namespace tolvex
