#include <filesystem>

#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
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
const std::string status_request = R"({"id":"7","action":"status"})";

// Sends `line` from a child process that has given up root for `uid`, and gives what the
// daemon answered.
std::string request_as(uid_t uid, const TestDaemon& daemon, const std::string& line) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    const std::string bytes = line + "\n";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
            ::_exit(3);
        }
        const std::optional<std::string> reply = test::exchange(daemon.socket_path(), bytes);
        const std::string text = reply.value_or("<no connection>");
        [[maybe_unused]] const ssize_t n = ::write(out[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(out[1]);
    const std::string reply = test::read_all(out[0]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not drop root";
    return reply;
}

TEST(DaemonProcessTest, ListensWithAnOpenSocketAndAnswers) {
    TestDaemon daemon({});
    ASSERT_TRUE(daemon.wait_listening()) << daemon.stderr_text();
    const auto mode = std::filesystem::status(daemon.socket_path()).permissions();
    EXPECT_EQ(mode, std::filesystem::perms(0666));
    EXPECT_EQ(daemon.request(status_request), fresh_status);
}

TEST(DaemonProcessTest, AnotherUserIsRefusedAndNothingHappens) {
    constexpr uid_t nobody = 65534;
    constexpr uid_t allowed = 12345;
    TestDaemon daemon({.allowed_uid = allowed});
    ASSERT_TRUE(daemon.wait_listening()) << daemon.stderr_text();

    EXPECT_EQ(request_as(nobody, daemon, R"({"id":"1","action":"start","config":"{}"})"),
              "{\"id\":null,\"ok\":false,\"error\":\"permission denied: only root and the "
              "console user may use the helper\"}\n");
    EXPECT_NE(daemon.stderr_text().find("client refused: uid 65534 may not use the helper\n"),
              std::string::npos);
    EXPECT_EQ(request_as(allowed, daemon, status_request), fresh_status);
    EXPECT_EQ(daemon.request(status_request), fresh_status);  // root
}

TEST(DaemonProcessTest, AnOversizedLineIsRefusedAndTheDaemonGoesOn) {
    TestDaemon daemon({.max_line_bytes = 1024});
    ASSERT_TRUE(daemon.wait_listening()) << daemon.stderr_text();
    const std::string huge = R"({"action":"start","config":")" + std::string(1 << 20, 'a') + "\"}";
    EXPECT_EQ(daemon.request(huge),
              "{\"id\":null,\"ok\":false,\"error\":\"request too long: a request line may hold "
              "at most 1024 bytes\"}\n");
    EXPECT_EQ(daemon.request(status_request), fresh_status);
}

TEST(DaemonProcessTest, ConnectionsOverTheCapAreTurnedAwayUntilOneEnds) {
    TestDaemon daemon({.read_timeout = 60s, .max_connections = 1});
    ASSERT_TRUE(daemon.wait_listening()) << daemon.stderr_text();
    // A client that says nothing holds the only slot.
    const int idle = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_TRUE(test::connect_unix(idle, daemon.socket_path()));
    const std::string busy =
        "{\"id\":null,\"ok\":false,\"error\":\"helper busy: too many connections, try again\"}\n";
    EXPECT_TRUE(test::wait_until([&] { return daemon.request(status_request) == busy; }));
    ::close(idle);
    EXPECT_TRUE(test::wait_until([&] { return daemon.request(status_request) == fresh_status; }));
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
    EXPECT_EQ(daemon.request(status_request), fresh_status);
}

TEST(DaemonProcessTest, SigtermWhileIdleExitsZeroAndLeavesTheSocketFile) {
    TestDaemon daemon({});
    ASSERT_TRUE(daemon.wait_listening());
    EXPECT_EQ(daemon.signal_and_wait(SIGTERM), 0);
    EXPECT_TRUE(std::filesystem::exists(daemon.socket_path()));
}

TEST(DaemonProcessTest, AFailedSocketSetUpIsReportedAndExitsZero) {
    test::TempDir dir;
    const auto path = dir / "missing" / "helper.sock";
    TestDaemon daemon({.socket_path = path});
    EXPECT_EQ(daemon.wait_exit(), 0);
    EXPECT_EQ(daemon.stderr_text(), "tolvex-helper error: bind " + path.string() +
                                        ": No such file or directory (os error 2)\n");
}

}  // namespace
}  // namespace tolvex::helper
