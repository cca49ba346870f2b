#include "helper_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "helper_response.h"
#include "request_dispatch.h"
#include "stderr_line.h"
#include "utf8.h"

namespace tolvex::helper {
namespace {

using Clock = std::chrono::steady_clock;

#if defined(MSG_NOSIGNAL)
constexpr int send_flags = MSG_NOSIGNAL | MSG_DONTWAIT;
#else
constexpr int send_flags = MSG_DONTWAIT;  // SIGPIPE is ignored for the whole process
#endif

// A line buffer starts this large and doubles as it fills.
constexpr std::size_t first_line_capacity = 4096;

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

// Waits until `fd` is ready for `events`; false when the deadline passed first.
Result<bool> wait_ready(int fd, short events, Clock::time_point deadline, const char* what) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd wanted{fd, events, 0};
        const int ready =
            ::poll(&wanted, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return system_error(what);
        }
    }
}

// A reply to a connection that gets no thread or no reading: one try that never blocks.
void send_now(int fd, const std::string& why) {
    const std::string line = HelperResponse::failure(std::nullopt, why).to_line();
    [[maybe_unused]] const ssize_t n = ::send(fd, line.data(), line.size(), send_flags);
}

// Whether a daemon listens at `address`: it takes a connection, or its queue of connections
// waiting to be accepted is full.
bool someone_listens(const sockaddr_un& address) {
    UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM, 0));
    if (!probe.valid() || ::fcntl(probe.get(), F_SETFL, O_NONBLOCK) != 0) {
        return false;
    }
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return true;
    }
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS;
}

// Grows `line` to hold `bytes` (at most `most`), in steps that double, each paid for from the
// lease before it is made; false when the budget cannot pay.
bool make_room(std::vector<char>& line, std::size_t bytes, std::size_t most,
               LineBudget::Lease& lease) {
    if (bytes <= line.capacity()) {
        return true;
    }
    const std::size_t capacity =
        std::min(std::max({bytes, 2 * line.capacity(), first_line_capacity}), most);
    if (!lease.grow_to(capacity)) {
        return false;
    }
    line.reserve(capacity);
    return true;
}

}  // namespace

HelperServer::HelperServer(const HelperSettings& settings, CoreRunner& runner,
                           ThreadLauncher launch)
    : _settings(settings),
      _runner(runner),
      _launch(std::move(launch)),
      _peers(settings),
      _budget(settings.line_budget_bytes) {}

Status HelperServer::clear_socket_path(const sockaddr_un& address) {
    const std::string path = _settings.socket_path.string();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? Status() : Status(system_error("look at " + path));
    }
    if (S_ISDIR(st.st_mode)) {
        // Its contents may matter to whoever made it; nothing of it is removed.
        return Error{path + " is a folder, not the helper's socket; remove it and start the "
                            "helper again"};
    }
    if (S_ISSOCK(st.st_mode)) {
        const bool ours = st.st_uid == 0 || st.st_uid == _settings.trusted_owner;
        if (ours && someone_listens(address)) {
            // Taking its socket would leave its core with nobody to stop it.
            return Error{"another daemon is already listening on " + path +
                         "; stop it before starting this one"};
        }
        if (!ours) {
            // Whoever listens there is no daemon of ours: apps would ask it, not us, and it
            // must not keep us from serving.
            stderr_line("tolvex-helper: " + path + " was a socket of uid " +
                        std::to_string(st.st_uid) + ", not of this helper; it is replaced");
        }
        // One that nobody answers on was left by an earlier process of ours.
    } else {
        stderr_line("tolvex-helper: " + path + " was " +
                    (S_ISLNK(st.st_mode)   ? "a link"
                     : S_ISREG(st.st_mode) ? "a file"
                                           : "no socket") +
                    ", not the helper's socket; it is replaced");
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return system_error("remove " + path);
    }
    return std::nullopt;
}

Result<UniqueFd> HelperServer::listen_socket() {
    const std::string path = _settings.socket_path.string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return Error{"socket path too long: " + path};
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (Status s = clear_socket_path(address)) {
        return *s;
    }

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
        accept_next(listening.value().get());
    }
}

void HelperServer::accept_next(int listen_fd) {
    // A count of refusals left out is written when it is due, also when no connection comes.
    if (const std::optional<Clock::time_point> due = _refusals.left_out_due()) {
        pollfd wanted{listen_fd, POLLIN, 0};
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
        const int ready =
            ::poll(&wanted, 1, static_cast<int>(std::max<long long>(wait.count(), 0)));
        if (std::optional<std::string> line = _refusals.left_out(Clock::now())) {
            stderr_line(*line);
        }
        if (ready <= 0) {
            return;
        }
    }
    const int fd = accept_connection(listen_fd);
    if (fd < 0) {
        if (errno != EINTR) {
            stderr_line("accept error: " + std::string(std::strerror(errno)));
        }
        return;
    }
    UniqueFd connection(fd);
    // Decided here, before any thread is made: a flood of connections from users who may not
    // use the helper costs one refusal each and never takes the place of an allowed client.
    const std::optional<uid_t> uid = PeerCheck::peer_uid(fd);
    if (!uid || !_peers.allows(*uid)) {
        if (std::optional<std::string> line = _refusals.refused(uid, Clock::now())) {
            stderr_line(*line);
        }
        send_now(fd, "permission denied: only root and the console user may use the helper");
        return;
    }
    if (_active.load() >= _settings.max_connections) {
        send_now(fd, "helper busy: too many connections, try again");
        return;
    }
    ++_active;
    const RequestOrder order = ++_accepted;
    // A connection whose thread cannot be made is dropped (closed with the work), the daemon
    // goes on.
    auto shared = std::make_shared<UniqueFd>(std::move(connection));
    if (!_launch([this, shared, order, peer = *uid] {
            serve(std::move(*shared), order, peer);
            --_active;
        })) {
        --_active;
        stderr_line("failed to spawn thread");
    }
}

void HelperServer::serve(UniqueFd connection, RequestOrder order, uid_t uid) {
    if (Status s = handle_client(connection.get(), order, uid)) {
        stderr_line("client error: " + s->message);
    }
}

Status HelperServer::handle_client(int fd, RequestOrder order, uid_t uid) {
    Result<std::optional<std::string>> reply = reply_to(fd, order, uid);
    if (!reply.ok()) {
        return reply.error();
    }
    if (!reply.value()) {
        return std::nullopt;
    }
    return write_reply(fd, *reply.value());
}

Result<std::optional<std::string>> HelperServer::reply_to(int fd, RequestOrder order,
                                                           uid_t uid) {
    // The lease goes back with the line, before the reply is written: a client that sees its
    // reply can count on the budget it held being free again.
    LineBudget::Lease lease(_budget);
    std::vector<char> line;
    Result<LineEnd> end = read_line(fd, line, lease);
    if (!end.ok()) {
        return end.error();
    }
    switch (end.value()) {
        case LineEnd::ClosedEarly:
            return std::optional<std::string>();
        case LineEnd::TooLong:
            return std::optional(
                HelperResponse::failure(std::nullopt,
                                        "request too long: a request line may hold at most " +
                                            std::to_string(_settings.max_line_bytes) + " bytes")
                    .to_line());
        case LineEnd::OverBudget:
            return std::optional(
                HelperResponse::failure(std::nullopt,
                                        "helper busy: too many long requests at once, try again")
                    .to_line());
        case LineEnd::Line:
            break;
    }
    const std::string_view bytes(line.data(), line.size());
    if (!is_valid_utf8(bytes)) {
        return std::optional(HelperResponse::failure(
                                 std::nullopt, "invalid json: stream did not contain valid UTF-8")
                                 .to_line());
    }
    return std::optional(
        dispatch_request(trim_unicode_whitespace(bytes), _runner, order, uid).to_line());
}

Result<HelperServer::LineEnd> HelperServer::read_line(int fd, std::vector<char>& line,
                                                      LineBudget::Lease& lease) const {
    const auto deadline = Clock::now() + _settings.read_timeout;
    char chunk[8192];
    for (;;) {
        Result<bool> ready = wait_ready(fd, POLLIN, deadline, "read");
        if (!ready.ok()) {
            return ready.error();
        }
        if (!ready.value()) {
            return Error{"read timed out after " + std::to_string(_settings.read_timeout.count()) +
                         " ms"};
        }
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return system_error("read");
        }
        if (n == 0) {
            return line.empty() ? LineEnd::ClosedEarly : LineEnd::Line;
        }
        const std::string_view got(chunk, static_cast<std::size_t>(n));
        const std::size_t newline = got.find('\n');
        // What follows the first line is never read, and its "\n" is not kept: a line of the
        // longest length then holds no more than the limit, and the budget two of them.
        const std::string_view kept = got.substr(0, newline);
        if (line.size() + kept.size() > _settings.max_line_bytes) {
            return LineEnd::TooLong;
        }
        if (!make_room(line, line.size() + kept.size(), _settings.max_line_bytes, lease)) {
            return LineEnd::OverBudget;
        }
        line.insert(line.end(), kept.begin(), kept.end());
        if (newline != std::string_view::npos) {
            return LineEnd::Line;
        }
    }
}

Status HelperServer::write_reply(int fd, std::string_view reply) const {
    // One deadline for the whole reply: a client that takes it a byte at a time cannot hold
    // its connection longer than that.
    const auto deadline = Clock::now() + _settings.reply_timeout;
    while (!reply.empty()) {
        const ssize_t n = ::send(fd, reply.data(), reply.size(), send_flags);
        if (n >= 0) {
            reply.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return system_error("write");
        }
        Result<bool> ready = wait_ready(fd, POLLOUT, deadline, "write");
        if (!ready.ok()) {
            return ready.error();
        }
        if (!ready.value()) {
            return Error{"reply timed out after " +
                         std::to_string(_settings.reply_timeout.count()) + " ms"};
        }
    }
    return std::nullopt;
}

}  // namespace tolvex::helper
