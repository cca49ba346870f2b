/*
 * Gives the helper's tests private folders, settings and client-side socket calls, and runs the
 * daemon as a child process. TempDir makes each folder under a base the daemon's trust check
 * accepts, and temp_settings points every path of a HelperSettings into one such folder. exchange,
 * request_as and ConnectFlood act as clients, the last two from forked children that first give up
 * root for another uid. TestDaemon spawns the daemon binary with its options as flags and sends
 * its standard error to a file; tests call wait_listening on that file before sending requests,
 * and the destructor kills and reaps the process. install_core copies a library into a fresh
 * folder, and CoreEndSwitch lets a test end a running core by creating a file.
 */
#include "helper_test_support.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixture_paths.h"
#include "trust.h"

// Handed to posix_spawn so the daemon inherits the test's environment.
extern char** environ;

namespace tolvex::helper::test {

namespace {

// Whether the daemon would trust a library in `dir`: the folder and every one above it.
bool trusted_chain(std::filesystem::path dir) {
    // Walks from `dir` up one parent at a time, for example /a/b, then /a, then /; lstat judges a
    // symlink as itself, not as its target, and the first folder that cannot be read or is flagged
    // for this uid ends the walk with false.
    for (;; dir = dir.parent_path()) {
        struct stat st {};
        if (::lstat(dir.c_str(), &st) != 0 || untrusted_because(st, ::getuid())) {
            return false;
        }
        if (dir == dir.root_path()) {
            return true;
        }
    }
}

std::filesystem::path made_closed(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    // Set explicitly, since the umask decides the mode create_directories leaves, and only the
    // owner may write with 0755.
    std::filesystem::permissions(dir, std::filesystem::perms(0755));
    return dir;
}

// The library tests need folders the daemon trusts. The build folder serves unless the
// checkout lies below a folder others may write to (such as /tmp); then a folder under the
// user's home does.
const std::filesystem::path& closed_base() {
    // Worked out once per process; every TempDir made with no base shares the result.
    static const std::filesystem::path base = [] {
        const std::filesystem::path in_build = made_closed(TOLVEX_HELPER_TEST_TMP);
        if (trusted_chain(in_build)) {
            return in_build;
        }
        // getpwuid gives null for a uid with no account entry, and then no fallback folder can be
        // named.
        const passwd* user = ::getpwuid(::getuid());
        if (user == nullptr || user->pw_dir == nullptr) {
            throw std::runtime_error("no home folder for the helper tests' trusted folders");
        }
        const std::filesystem::path in_home =
            made_closed(std::filesystem::path(user->pw_dir) / ".cache" / "tolvex-helper-tests");
        if (!trusted_chain(in_home)) {
            throw std::runtime_error("neither " + in_build.string() + " nor " + in_home.string() +
                                     " lies in folders only root and this user can write");
        }
        return in_home;
    }();
    return base;
}

}  // namespace

TempDir::TempDir() : TempDir(closed_base()) {}

TempDir::TempDir(const std::filesystem::path& base) {
    // mkdtemp replaces the six X's in place and creates the folder with mode 0700.
    std::string pattern = (base / "tolvex-helper-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    _path = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

HelperSettings temp_settings(const TempDir& dir) {
    HelperSettings settings;
    settings.socket_path = dir / "helper.sock";
    settings.daemon_dir = dir / "daemon";
    settings.work_dir = dir / "service";
    // This path is not created here, so no core library is found unless a test installs one.
    settings.core_lib_dir = dir / "no-library";
    // Both are the current uid, so the tests work whichever user runs them.
    settings.trusted_owner = ::getuid();
    settings.allowed_user = ::getuid();
    return settings;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // One more look after the deadline, so a condition that became true during the last
            // sleep still counts.
            return condition();
        }
        std::this_thread::sleep_for(10ms);  // between two looks at the condition
    }
    return true;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool connect_unix(int fd, const std::filesystem::path& socket_path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed struct keeps the last byte of sun_path zero, so a longer path is cut short and
    // stays terminated.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

std::size_t send_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the test; on that or on zero bytes the loop stops and the count sent so
        // far is returned.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    return sent;
}

std::string read_all(int fd) {
    std::string text;
    char buf[4096];
    // Ends at end of stream or on any error, such as a receive timeout or a reset, returning what
    // was read by then.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

std::optional<std::string> exchange(const std::filesystem::path& socket_path,
                                    const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        // nullopt means no connection at all; an empty string means the daemon closed without
        // replying.
        return std::nullopt;
    }
    // Generous bounds, so a daemon that hangs fails the test instead of blocking it.
    const timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (!connect_unix(fd, socket_path)) {
        ::close(fd);
        return std::nullopt;
    }
    // The daemon may close before taking everything (an oversized line): then the reply is read
    // all the same, up to the reset that a request left unread brings.
    send_all(fd, bytes);
    ::shutdown(fd, SHUT_WR);
    // The write side was shut down above so the daemon sees end of stream, which also ends a line
    // sent without a newline.
    std::string reply = read_all(fd);
    ::close(fd);
    return reply;
}

bool give_up_root_for(uid_t uid) {
    // Groups go first and the uid last, because after setuid the process may no longer change its
    // groups or gid; the gid takes the same number as the uid.
    return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
}

std::string request_as(uid_t uid, const std::filesystem::path& socket_path,
                       const std::string& line) {
    int out[2];
    if (::pipe(out) != 0) {
        // Failures come back as bracketed text, so the test's comparison shows them in the reply
        // it prints.
        return "<no pipe>";
    }
    const std::string bytes = line + "\n";
    const pid_t child = ::fork();
    // Only the child gives up root; the parent keeps it for later requests and for the daemon.
    if (child == 0) {
        ::close(out[0]);
        if (!give_up_root_for(uid)) {
            ::_exit(3);
        }
        const std::optional<std::string> reply = exchange(socket_path, bytes);
        const std::string text = reply.value_or("<no connection>");
        [[maybe_unused]] const ssize_t n = ::write(out[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(out[1]);
    // Read to end of stream before waitpid, so a reply larger than the pipe cannot leave the child
    // stuck on a full pipe.
    std::string reply = read_all(out[0]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "<the child could not become uid " + std::to_string(uid) + ">";
    }
    return reply;
}

ConnectFlood::ConnectFlood(const std::filesystem::path& socket, int processes, uid_t uid) {
    // Each child polls the read end of this pipe; once the parent closes the write end it reads as
    // ended.
    if (::pipe(_stop) != 0) {
        throw std::runtime_error("cannot make the flood's pipe");
    }
    for (int i = 0; i < processes; ++i) {
        int counted[2];
        if (::pipe(counted) != 0) {
            throw std::runtime_error("cannot make the flood's pipe");
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(_stop[1]);
            ::close(counted[0]);
            // flood ends the child with _exit and never returns here.
            flood(socket, uid, counted[1]);
        }
        ::close(counted[1]);
        _children.push_back({child, counted[0]});
    }
}

long long ConnectFlood::stop() {
    // A second call returns the total without closing anything again.
    if (_stop[1] < 0) {
        return _made;
    }
    ::close(std::exchange(_stop[1], -1));
    for (const Child& child : _children) {
        long long made = 0;
        // A child that could not change its uid wrote nothing, so the read returns zero and adds
        // nothing to the total.
        if (::read(child.counted, &made, sizeof made) == sizeof made) {
            _made += made;
        }
        ::close(child.counted);
        ::waitpid(child.pid, nullptr, 0);
    }
    ::close(_stop[0]);
    return _made;
}

void ConnectFlood::flood(const std::filesystem::path& socket, uid_t uid, int report) const {
    if (!give_up_root_for(uid)) {
        ::_exit(3);
    }
    long long made = 0;
    for (long long tries = 0;; ++tries) {
        // The stop pipe is checked every 64 tries (tries 0, 64, 128, ...), so a stop is noticed
        // within 64 connects without a poll for each one.
        if (tries % 64 == 0) {
            pollfd stop{_stop[0], POLLIN, 0};
            if (::poll(&stop, 1, 0) != 0) {
                break;  // the parent closed its end
            }
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Only accepted connects count, which is what a test compares against the refusals the
        // daemon logged.
        if (connect_unix(fd, socket)) {
            ++made;
        }
        ::close(fd);
    }
    [[maybe_unused]] const ssize_t n = ::write(report, &made, sizeof made);
    ::_exit(0);
}

std::string nested_arrays(int depth) {
    // Depth 3 gives "[[[]]]".
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

TestDaemon::TestDaemon(Options options)
    : _dir(std::filesystem::temp_directory_path()),
      _socket(options.socket_path ? *options.socket_path : _dir / "helper.sock"),
      _lock((options.lock_dir ? *options.lock_dir : _dir / "daemon") / "core.lock"),
      _stderr_path(_dir / "stderr.txt") {
    // Other users must reach the socket, as they reach the product's in /var/run.
    std::filesystem::permissions(_dir.path(), std::filesystem::perms(0755));
    const std::filesystem::path lib_dir =
        options.core_lib_dir.empty() ? _dir / "no-library" : options.core_lib_dir;
    std::filesystem::create_directories(lib_dir);
    std::vector<std::string> args = {
        TOLVEX_HELPER_TEST_DAEMON,
        "--socket",
        _socket.string(),
        "--daemon-dir",
        _lock.parent_path().string(),
        "--work-dir",
        work_dir().string(),
        "--core-lib-dir",
        lib_dir.string(),
        "--start-wait-ms",
        std::to_string(options.start_wait.count()),
        "--stop-wait-ms",
        std::to_string(options.stop_wait.count()),
        "--read-timeout-ms",
        std::to_string(options.read_timeout.count()),
        "--reply-timeout-ms",
        std::to_string(options.reply_timeout.count()),
    };
    // A console device takes the place of a fixed allowed uid; only one of the two flags is
    // passed.
    if (options.console_device) {
        args.insert(args.end(), {"--console-device", options.console_device->string()});
    } else {
        args.insert(args.end(), {"--allowed-uid", std::to_string(options.allowed_uid)});
    }
    // Limits left unset are not passed, so the daemon uses its own defaults for them.
    if (options.max_line_bytes) {
        args.insert(args.end(), {"--max-line-bytes", std::to_string(*options.max_line_bytes)});
    }
    if (options.line_budget_bytes) {
        args.insert(args.end(),
                    {"--line-budget-bytes", std::to_string(*options.line_budget_bytes)});
    }
    if (options.max_connections) {
        args.insert(args.end(), {"--max-connections", std::to_string(*options.max_connections)});
    }
    std::vector<char*> argv;
    for (std::string& arg : args) {
        // argv points into the strings of args, which stay alive until posix_spawn returns.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input reads /dev/null; standard output is inherited.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, _stderr_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawn returns its error number rather than setting errno, hence strerror(rc).
    const int rc = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error("cannot start the test daemon: " + std::string(std::strerror(rc)));
    }
}

TestDaemon::~TestDaemon() {
    // wait_exit sets _pid to -1 after reaping, and kill with -1 would signal every process the
    // test may signal.
    if (_pid > 0) {
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
    }
}

bool TestDaemon::wait_listening() {
    return wait_until([this] {
        // The whole line with its newline must appear, so a half-written line does not count.
        return stderr_text().find("tolvex-helper listening on " + _socket.string() + "\n") !=
               std::string::npos;
    });
}

std::string TestDaemon::request(const std::string& line) {
    return test::exchange(_socket, line + "\n").value_or("<no connection>");
}

std::optional<int> TestDaemon::signal_and_wait(int signal_number) {
    ::kill(_pid, signal_number);
    return wait_exit();
}

std::optional<int> TestDaemon::wait_exit() {
    int status = 0;
    pid_t ended = 0;
    wait_until([&] {
        // waitpid with WNOHANG gives 0 while the child runs, its pid once it ended, and -1 on
        // error; either of the last two stops the wait.
        ended = ::waitpid(_pid, &status, WNOHANG);
        return ended != 0;
    });
    // On timeout ended stays 0 and _pid is kept, so the destructor still kills the daemon.
    if (ended != _pid) {
        return std::nullopt;
    }
    _pid = -1;
    // A death by signal, such as SIGKILL, has no exit status.
    if (!WIFEXITED(status)) {
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

std::filesystem::path install_core(const TempDir& dir, const std::string& library) {
    static int installed = 0;
    // The counter gives each install its own folder, core-1, core-2 and so on, even within one
    // TempDir.
    const auto folder = dir / ("core-" + std::to_string(++installed));
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    const auto target = folder / "libclash_ffi.dylib";
    std::filesystem::copy_file(library.empty() ? tolvex::test::fixtures::standInCore : library,
                               target);
    std::filesystem::permissions(target, std::filesystem::perms(0755));
    return folder;
}

std::string core_config(const std::string& knobs) {
    // `knobs` is spliced in unescaped, so it must already be JSON text.
    return R"({"external-controller":"127.0.0.1:0","x-stand-in-core":)" + knobs + "}";
}

std::string CoreEndSwitch::knobs() const {
    // The build tree's folders need no escaping in a JSON text.
    return R"({"exit_when_file":")" + (_dir / "end").string() + R"("})";
}

void CoreEndSwitch::end() const {
    // Creating the file is the whole signal; the empty file closes at the end of the scope.
    std::ofstream file(_dir / "end");
    if (!file) {
        throw std::runtime_error("the core's end could not be made in " + _dir.path().string());
    }
}

}  // namespace tolvex::helper::test
