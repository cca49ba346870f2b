#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "helper_test_support.h"

namespace tolvex::helper {
namespace {

using namespace std::chrono_literals;
using test::TestDaemon;

const std::string fresh_status =
    "{\"id\":\"7\",\"ok\":true,\"data\":{\"error\":null,\"running\":false,\"status\":\"stopped\"}}"
    "\n";
const std::string fresh_status_request = R"({"id":"7","action":"status"})";
constexpr uid_t nobody = 65534;

std::string request_as(uid_t uid, const TestDaemon& daemon, const std::string& line) {
    return test::request_as(uid, daemon.socket_path(), line);
}

TEST(DaemonProcessTest, ListensWithAnOpenSocketAndAnswers) {
    TestDaemon daemon({});
    ASSERT_TRUE(daemon.wait_listening()) << daemon.stderr_text();
    const auto mode = std::filesystem::status(daemon.socket_path()).permissions();
    EXPECT_EQ(mode, std::filesystem::perms(0666));
    EXPECT_EQ(daemon.request(fresh_status_request), fresh_status);
}

TEST(DaemonProcessTest, AnotherUserIsRefusedAndNothingHappens) {
    constexpr uid_t allowed = 12345;
    TestDaemon daemon({.allowed_uid = allowed});
    ASSERT_TRUE(daemon.wait_listening()) << daemon.stderr_text();

    EXPECT_EQ(request_as(nobody, daemon, R"({"id":"1","action":"start","config":"{}"})"),
              "{\"id\":null,\"ok\":false,\"error\":\"permission denied: only root and the "
              "console user may use the helper\"}\n");
    EXPECT_NE(daemon.stderr_text().find("client refused: uid 65534 may not use the helper\n"),
              std::string::npos);
    EXPECT_EQ(request_as(allowed, daemon, fresh_status_request), fresh_status);
    EXPECT_EQ(daemon.request(fresh_status_request), fresh_status);  // root
}

// In the product the allowed user is whoever owns the console, read on every connection: a
// user who logs in later takes over, and nobody else but root gets in.
TEST(DaemonProcessTest, OnlyRootAndTheConsolesOwnerMayUseTheDaemon) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "handing the console file to other users needs root";
    }
    constexpr uid_t console_user = 12345;
    test::TempDir dir;
    const auto console = dir / "console";
    std::ofstream(console).close();
    ASSERT_EQ(::chown(console.c_str(), console_user, console_user), 0);
    TestDaemon daemon({.console_device = console});
    ASSERT_TRUE(daemon.wait_listening()) << daemon.stderr_text();
    const std::string refused =
        "{\"id\":null,\"ok\":false,\"error\":\"permission denied: only root and the console "
        "user may use the helper\"}\n";

    EXPECT_EQ(request_as(console_user, daemon, fresh_status_request), fresh_status);
    EXPECT_EQ(request_as(nobody, daemon, fresh_status_request), refused);
    EXPECT_EQ(daemon.request(fresh_status_request), fresh_status);  // root

    ASSERT_EQ(::chown(console.c_str(), nobody, nobody), 0);
    EXPECT_EQ(request_as(nobody, daemon, fresh_status_request), fresh_status);
    EXPECT_EQ(request_as(console_user, daemon, fresh_status_request), refused);

    std::filesystem::remove(console);
    EXPECT_EQ(request_as(nobody, daemon, fresh_status_request), refused);
    EXPECT_EQ(daemon.request(fresh_status_request), fresh_status);
}

// How many refusals the daemon's standard error tells of, one by one or in counts, and in how
// many lines.
struct RefusalTally {
    long long refusals = 0;
    long long lines = 0;
};

RefusalTally tally_refusals(const std::string& stderr_text) {
    const std::string prefix = "client refused: ";
    RefusalTally tally;
    std::istringstream lines(stderr_text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0) {
            continue;
        }
        ++tally.lines;
        const std::string rest = line.substr(prefix.size());
        tally.refusals += rest.rfind("uid ", 0) == 0 ? 1 : std::stoll(rest);
    }
    return tally;
}

// The refusals happen before any thread is made for a connection, so they never take the place
// of an allowed client, and standard error gets a line a second however fast they come.
TEST(DaemonProcessTest, AConnectFloodOfAnotherUserLeavesPingsAnsweredAndTheLogShort) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the flood gives up root for nobody";
    }
    TestDaemon daemon({.allowed_uid = 12345});
    ASSERT_TRUE(daemon.wait_listening()) << daemon.stderr_text();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point began = Clock::now();
    test::ConnectFlood flood(daemon.socket_path(), 4, nobody);

    int pings = 0;
    while (Clock::now() - began < 2s) {
        const std::string reply = daemon.request(R"({"id":"p","action":"ping"})");
        EXPECT_EQ(reply.rfind(R"({"id":"p","ok":true,"data":{"ts":)", 0), 0u) << reply;
        ++pings;
    }
    const long long refused = flood.stop();
    ASSERT_GT(refused, pings);  // it was a flood

    // Every refusal is told, the last ones in a count at most a second after the flood.
    EXPECT_TRUE(test::wait_until([&] {
        return tally_refusals(daemon.stderr_text()).refusals == refused;
    })) << tally_refusals(daemon.stderr_text()).refusals
        << " of " << refused;
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    EXPECT_LE(tally_refusals(daemon.stderr_text()).lines, static_cast<long long>(seconds) + 1);
}

// Long lines still being read share one budget: while two half-finished lines fill it, every
// other long line is refused instead of held, and what a connection held is given back when it
// ends.
TEST(DaemonProcessTest, ParallelPartialLinesStayWithinTheBudget) {
    constexpr std::size_t budget = 1 << 20;
    // Once read, each holds a buffer of 512 KiB, so two fill the budget.
    const std::string partial =
        R"({"id":"p","action":"ping","pad":")" + std::string(500 << 10, 'a');
    TestDaemon daemon(
        {.read_timeout = 60s, .max_line_bytes = 600 << 10, .line_budget_bytes = budget});
    ASSERT_TRUE(daemon.wait_listening()) << daemon.stderr_text();

    // With a small send buffer, a send of the whole partial line returns only once the daemon
    // has read far past 256 KiB of it, so by then it holds its 512 KiB (or has refused it): the
    // order of the connections decides, not how the daemon's threads are scheduled.
    const auto open_partial = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const int send_buffer = 16 << 10;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
        // So that a daemon holding a line it should have refused fails the test, not hangs it.
        const timeval limit{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        EXPECT_TRUE(test::connect_unix(fd, daemon.socket_path()));
        test::send_all(fd, partial);
        return fd;
    };
    const int first = open_partial();
    const int second = open_partial();
    const std::string busy =
        "{\"id\":null,\"ok\":false,\"error\":\"helper busy: too many long requests at once, try "
        "again\"}\n";
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const int refused = open_partial();
        EXPECT_EQ(test::read_all(refused), busy);
        ::close(refused);
    }
    for (const int held : {first, second}) {
        test::send_all(held, "\"}\n");
        ::shutdown(held, SHUT_WR);
        const std::string reply = test::read_all(held);
        EXPECT_EQ(reply.rfind(R"({"id":"p","ok":true)", 0), 0u) << reply;
        ::close(held);
    }
    EXPECT_EQ(daemon.request(partial + "\"}").rfind(R"({"id":"p","ok":true)", 0), 0u);
}

TEST(DaemonProcessTest, AnOversizedLineIsRefusedAndTheDaemonGoesOn) {
    TestDaemon daemon({.max_line_bytes = 1024});
    ASSERT_TRUE(daemon.wait_listening()) << daemon.stderr_text();
    const std::string huge = R"({"action":"start","config":")" + std::string(1 << 20, 'a') + "\"}";
    EXPECT_EQ(daemon.request(huge),
              "{\"id\":null,\"ok\":false,\"error\":\"request too long: a request line may hold "
              "at most 1024 bytes\"}\n");
    EXPECT_EQ(daemon.request(fresh_status_request), fresh_status);
}

TEST(DaemonProcessTest, ConnectionsOverTheCapAreTurnedAwayUntilOneEnds) {
    TestDaemon daemon({.read_timeout = 60s, .max_connections = 1});
    ASSERT_TRUE(daemon.wait_listening()) << daemon.stderr_text();
    // A client that says nothing holds the only slot.
    const int idle = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_TRUE(test::connect_unix(idle, daemon.socket_path()));
    const std::string busy =
        "{\"id\":null,\"ok\":false,\"error\":\"helper busy: too many connections, try again\"}\n";
    EXPECT_TRUE(test::wait_until([&] { return daemon.request(fresh_status_request) == busy; }));
    ::close(idle);
    EXPECT_TRUE(
        test::wait_until([&] { return daemon.request(fresh_status_request) == fresh_status; }));
}

TEST(DaemonProcessTest, ReplacesASocketFileLeftByAnEarlierProcess) {
    test::TempDir dir;
    const auto path = dir / "helper.sock";
    {
        TestDaemon earlier({.socket_path = path});
        ASSERT_TRUE(earlier.wait_listening()) << earlier.stderr_text();
        ASSERT_EQ(earlier.signal_and_wait(SIGKILL), std::nullopt);  // killed: no exit status
    }
    ASSERT_TRUE(std::filesystem::is_socket(path));

    TestDaemon daemon({.socket_path = path});
    ASSERT_TRUE(daemon.wait_listening()) << daemon.stderr_text();
    EXPECT_EQ(daemon.request(fresh_status_request), fresh_status);
}

TEST(DaemonProcessTest, SigtermWhileIdleExitsZeroAndLeavesTheSocketFile) {
    TestDaemon daemon({});
    ASSERT_TRUE(daemon.wait_listening());
    EXPECT_EQ(daemon.signal_and_wait(SIGTERM), 0);
    EXPECT_TRUE(std::filesystem::exists(daemon.socket_path()));
}

// A daemon that cannot serve says why and exits 1, whatever kept it from its socket, so
// whoever launched it learns that it did not start. What is at the socket's path and is no
// socket of ours is not served through, and a folder there is left as it is.
TEST(DaemonProcessTest, EveryFailedSocketSetUpIsReportedAndExitsOne) {
    test::TempDir dir;
    const auto missing = dir / "missing" / "helper.sock";
    const auto folder = dir / "folder.sock";
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "kept").close();
    const struct {
        std::filesystem::path path;
        std::string error;
    } cases[] = {
        {missing, "bind " + missing.string() + ": No such file or directory (os error 2)"},
        {folder, folder.string() +
                     " is a folder, not the helper's socket; remove it and start the helper again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TestDaemon daemon({.socket_path = c.path});
        EXPECT_EQ(daemon.wait_exit(), 1);
        EXPECT_EQ(daemon.stderr_text(), "tolvex-helper error: " + c.error + "\n");
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "kept"));
}

// Another user's listener, planted at the socket's path (in a folder everyone may write, as
// the system's temporary folder is) before the daemon started, would have taken every request
// of the apps or kept the daemon from starting: it is no daemon of ours and is replaced.
TEST(DaemonProcessTest, AListenerAnotherUserPlantedAtTheSocketIsReplacedAndSaid) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "planting the listener as another user needs root";
    }
    test::TempDir dir(std::filesystem::temp_directory_path());
    std::filesystem::permissions(dir.path(), std::filesystem::perms(01777));
    const auto path = dir / "helper.sock";
    int planted[2];
    int stop[2];
    // Not handed on to the daemon, whose copy would keep the planter waiting.
    ASSERT_EQ(::pipe2(planted, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
    const pid_t planter = ::fork();
    if (planter == 0) {
        ::close(planted[0]);
        ::close(stop[1]);
        if (!test::give_up_root_for(nobody)) {
            ::_exit(3);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 16) != 0) {
            ::_exit(4);
        }
        [[maybe_unused]] const ssize_t n = ::write(planted[1], "!", 1);
        char end = 0;
        [[maybe_unused]] const ssize_t m = ::read(stop[0], &end, 1);  // the parent's close
        // Exit 5 when anyone connected to it: nobody of ours may talk to it.
        pollfd queue{fd, POLLIN, 0};
        ::_exit(::poll(&queue, 1, 0) == 0 ? 0 : 5);
    }
    ::close(planted[1]);
    ::close(stop[0]);
    char ready = 0;
    ASSERT_EQ(::read(planted[0], &ready, 1), 1) << "the listener could not be planted";

    TestDaemon daemon({.socket_path = path});
    ASSERT_TRUE(daemon.wait_listening()) << daemon.stderr_text();
    EXPECT_EQ(daemon.request(fresh_status_request), fresh_status);
    EXPECT_NE(daemon.stderr_text().find("tolvex-helper: " + path.string() +
                                        " was a socket of uid 65534, not of this helper; it is "
                                        "replaced\n"),
              std::string::npos)
        << daemon.stderr_text();
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());

    ::close(stop[1]);
    ::close(planted[0]);
    int status = 0;
    ::waitpid(planter, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit " << WEXITSTATUS(status);
}

}  // namespace
}  // namespace tolvex::helper
