#include "helper_server.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>

#include "helper_response.h"
#include "request_dispatch.h"
#include "stderr_line.h"
#include "utf8.h"

namespace tolvex::helper {
namespace {

#if defined(MSG_NOSIGNAL)
constexpr int send_flags = MSG_NOSIGNAL;
#else
constexpr int send_flags = 0;  // SIGPIPE is ignored for the whole process
#endif

Status write_all(int fd, std::string_view data, int flags = 0) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), send_flags | flags);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return system_error("write");
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

int accept_connection(int listen_fd) {
#if defined(__linux__)
    return ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
#else
    const int fd = ::accept(listen_fd, nullptr, nullptr);
    if (fd >= 0) {
        set_close_on_exec(fd);
    }
    return fd;
#endif
}

// A reply to a connection that never gets a thread or a reading: it must not block the caller.
void refuse(int fd, const std::string& why) {
    write_all(fd, HelperResponse::failure(std::nullopt, why).to_line(), MSG_DONTWAIT);
}

}  // namespace

HelperServer::HelperServer(const HelperSettings& settings, CoreRunner& runner,
                           ThreadLauncher launch)
    : _settings(settings), _runner(runner), _launch(std::move(launch)), _peers(settings) {}

Result<UniqueFd> HelperServer::listen_socket() {
    const std::string path = _settings.socket_path.string();
    ::unlink(path.c_str());  // a socket left by an earlier process, if there is one
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return Error{"socket path too long: " + path};
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    if (!fd.valid()) {
        return system_error("socket");
    }
    set_close_on_exec(fd.get());
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return system_error("bind " + path);
    }
    if (::listen(fd.get(), SOMAXCONN) != 0) {
        return system_error("listen " + path);
    }
    // After the bind, so the umask plays no part: the app runs as the logged-in user and must
    // be able to connect; who may use the daemon is decided per connection.
    if (::chmod(path.c_str(), 0666) != 0) {
        return system_error("chmod " + path);
    }
    return fd;
}

Error HelperServer::run() {
    ::signal(SIGPIPE, SIG_IGN);
    Result<UniqueFd> listening = listen_socket();
    if (!listening.ok()) {
        return listening.error();
    }
    stderr_line("tolvex-helper listening on " + _settings.socket_path.string());
    for (;;) {
        accept_one(listening.value().get());
    }
}

void HelperServer::accept_one(int listen_fd) {
    const int fd = accept_connection(listen_fd);
    if (fd < 0) {
        if (errno != EINTR) {
            stderr_line("accept error: " + std::string(std::strerror(errno)));
        }
        return;
    }
    auto connection = std::make_shared<UniqueFd>(fd);
    if (_active.load() >= _settings.max_connections) {
        refuse(fd, "helper busy: too many connections, try again");
        return;
    }
    ++_active;
    // A connection whose thread cannot be made is dropped (closed with the work), the daemon
    // goes on.
    if (!_launch([this, connection] {
            serve(std::move(*connection));
            --_active;
        })) {
        --_active;
        stderr_line("failed to spawn thread");
    }
}

void HelperServer::serve(UniqueFd connection) {
    const std::optional<uid_t> uid = PeerCheck::peer_uid(connection.get());
    if (!uid || !_peers.allows(*uid)) {
        stderr_line("client refused: uid " + (uid ? std::to_string(*uid) : "unknown") +
                    " may not use the helper");
        refuse(connection.get(),
               "permission denied: only root and the console user may use the helper");
        return;
    }
    if (Status s = handle_client(connection.get())) {
        stderr_line("client error: " + s->message);
    }
}

Result<HelperServer::RequestLine> HelperServer::read_line(int fd) const {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + _settings.read_timeout;
    std::string bytes;
    char chunk[8192];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return Error{"read timed out after " + std::to_string(_settings.read_timeout.count()) +
                         " ms"};
        }
        pollfd wanted{fd, POLLIN, 0};
        const int ready = ::poll(&wanted, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            return system_error("read");
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return system_error("read");
        }
        if (n == 0) {
            if (bytes.empty()) {
                return RequestLine{RequestLine::Kind::ClosedEarly, {}};
            }
            return RequestLine{RequestLine::Kind::Line, std::move(bytes)};
        }
        const std::size_t scanned = bytes.size();
        bytes.append(chunk, static_cast<std::size_t>(n));
        const std::size_t newline = bytes.find('\n', scanned);
        const std::size_t content = newline == std::string::npos ? bytes.size() : newline;
        if (content > _settings.max_line_bytes) {
            return RequestLine{RequestLine::Kind::TooLong, {}};
        }
        if (newline != std::string::npos) {
            bytes.resize(newline + 1);  // what follows the first line is never read
            return RequestLine{RequestLine::Kind::Line, std::move(bytes)};
        }
    }
}

Status HelperServer::handle_client(int fd) {
    const auto timeout =
        std::chrono::duration_cast<std::chrono::microseconds>(_settings.read_timeout);
    const timeval send_timeout{static_cast<time_t>(timeout.count() / 1000000),
                               static_cast<suseconds_t>(timeout.count() % 1000000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);

    Result<RequestLine> line = read_line(fd);
    if (!line.ok()) {
        return line.error();
    }
    HelperResponse reply;
    switch (line.value().kind) {
        case RequestLine::Kind::ClosedEarly:
            return std::nullopt;
        case RequestLine::Kind::TooLong:
            reply = HelperResponse::failure(
                std::nullopt, "request too long: a request line may hold at most " +
                                  std::to_string(_settings.max_line_bytes) + " bytes");
            break;
        case RequestLine::Kind::Line:
            if (!is_valid_utf8(line.value().bytes)) {
                return Error{"stream did not contain valid UTF-8"};
            }
            reply = dispatch_request(trim_unicode_whitespace(line.value().bytes), _runner);
            break;
    }
    return write_all(fd, reply.to_line());
}

}  // namespace tolvex::helper
