/*
 * Walks the descriptors this process holds and answers whether one of them is a listening TCP
 * socket that takes the connections made to an address and port. processListensOn reads /dev/fd,
 * skips non-numeric entries and the listing's own descriptor, and tests each one with
 * isListeningStream (a stream socket in listen state) before takesConnectionsFor (same port, and a
 * matching or wildcard address). The first match ends the walk.
 */
#include "channel/process_listens_on.h"

#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace tolvex {
namespace {

bool isListeningStream(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) {
        return false;
    }
    int type = 0;
    socklen_t size = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) {
        return false;
    }
    int listening = 0;
    size = sizeof listening;
    return ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0;
}

bool takesConnectionsFor(int fd, const QHostAddress& address, quint16 port) {
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
        return false;
    }
    if (bound.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(bound);
        // An IPv4 socket can only take IPv4 connections.
        if (ntohs(in.sin_port) != port || address.protocol() != QAbstractSocket::IPv4Protocol) {
            return false;
        }
        const quint32 host = ntohl(in.sin_addr.s_addr);
        // INADDR_ANY takes every local IPv4 address; both sides are compared in host order, as
        // toIPv4Address gives it.
        return host == INADDR_ANY || host == address.toIPv4Address();
    }
    if (bound.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(bound);
        if (ntohs(in6.sin6_port) != port) {
            return false;
        }
        const bool wildcard = IN6_IS_ADDR_UNSPECIFIED(&in6.sin6_addr);
        // An IPv4 address reaches an IPv6 socket only through its wildcard with IPV6_V6ONLY off; a
        // failed getsockopt gives false.
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            int v6only = 1;
            socklen_t optionSize = sizeof v6only;
            return wildcard &&
                   ::getsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, &optionSize) == 0 &&
                   v6only == 0;
        }
        return wildcard || QHostAddress(reinterpret_cast<const quint8*>(&in6.sin6_addr)) == address;
    }
    return false;
}

}  // namespace

bool processListensOn(const QHostAddress& address, quint16 port) {
    if (address.isNull() || port == 0) {
        return false;
    }
    // The descriptors this process holds; "/dev/fd" lists them on Linux and macOS alike.
    DIR* folder = ::opendir("/dev/fd");
    if (folder == nullptr) {
        return false;
    }
    const int own = ::dirfd(folder);
    bool found = false;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Drops names that are not wholly a decimal number, such as "." and "..", and the
        // descriptor of the listing itself.
        if (end == entry->d_name || *end != '\0' || fd == own) {
            continue;
        }
        const int descriptor = static_cast<int>(fd);
        if (isListeningStream(descriptor) && takesConnectionsFor(descriptor, address, port)) {
            found = true;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

}  // namespace tolvex
