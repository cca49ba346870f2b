/*
 * Scans this process's own open descriptors for a listening TCP socket whose bound address and
 * port would receive connections made to a given endpoint. Each number listed under /dev/fd is
 * first checked for being a listening stream socket. Its getsockname address is then compared with
 * the endpoint, with wildcard binds accepted. An IPv6 wildcard counts for IPv4 only when
 * IPV6_V6ONLY is off.
 */
#include "process_listens_on.h"

#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace tolvex::helper {
namespace {

bool is_listening_stream(int fd) {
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
    // SO_ACCEPTCONN is nonzero only after listen(), which rules out connected and merely bound
    // sockets.
    return ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0;
}

bool port_matches(std::uint16_t bound, std::uint16_t wanted) {
    return wanted == 0 || bound == wanted;
}

bool takes_connections_for(int fd, const Endpoint& endpoint) {
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
        return false;
    }
    if (bound.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(bound);
        if (endpoint.family != AF_INET || !port_matches(ntohs(in.sin_port), endpoint.port)) {
            return false;
        }
        return in.sin_addr.s_addr == htonl(INADDR_ANY) ||
               std::memcmp(&in.sin_addr, endpoint.address.data(), 4) == 0;
    }
    if (bound.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(bound);
        if (!port_matches(ntohs(in6.sin6_port), endpoint.port)) {
            return false;
        }
        const bool wildcard = IN6_IS_ADDR_UNSPECIFIED(&in6.sin6_addr);
        if (endpoint.family == AF_INET) {
            int v6only = 1;
            socklen_t option_size = sizeof v6only;
            // A specific IPv6 address never receives IPv4 connections, so only the wildcard with
            // dual stack on qualifies; a failed query counts as no.
            return wildcard &&
                   ::getsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, &option_size) == 0 &&
                   v6only == 0;
        }
        return wildcard || std::memcmp(&in6.sin6_addr, endpoint.address.data(), 16) == 0;
    }
    return false;
}

}  // namespace

bool process_listens_on(const Endpoint& endpoint) {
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
        // Entries such as "." and ".." parse no digits and are skipped, as is the descriptor of
        // the directory stream itself.
        if (end == entry->d_name || *end != '\0' || fd == own) {
            continue;
        }
        const int descriptor = static_cast<int>(fd);
        if (is_listening_stream(descriptor) && takes_connections_for(descriptor, endpoint)) {
            found = true;
            // Breaks rather than returns, so closedir runs on every path once opendir has
            // succeeded.
            break;
        }
    }
    ::closedir(folder);
    return found;
}

}  // namespace tolvex::helper
