#include <thread>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core_runner.h"
#include "helper_server.h"
#include "helper_test_support.h"

namespace tolvex::helper {
namespace {

using namespace std::chrono_literals;
using test::temp_settings;
using test::TempDir;

struct Served {
    Status status;
    std::string reply;
};

// Runs one connection of the server over a socket pair: the client side sends `sent` (from a
// thread of its own, since it may be larger than the socket buffer), then closes its sending
// side unless `keep_open`.
Served serve(const HelperSettings& settings, const std::string& sent, bool keep_open = false) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::thread client([&] {
        test::send_all(fds[0], sent);
        if (!keep_open) {
            ::shutdown(fds[0], SHUT_WR);
        }
    });
    CoreRunner runner(settings);
    HelperServer server(settings, runner);
    Served served{server.handle_client(fds[1]), {}};
    ::close(fds[1]);
    client.join();
    served.reply = test::read_all(fds[0]);
    ::close(fds[0]);
    return served;
}

const std::string stopped = "{\"id\":null,\"ok\":true}\n";

class HandleClientTest : public ::testing::Test {
protected:
    TempDir dir;
    HelperSettings settings = temp_settings(dir);
};

TEST_F(HandleClientTest, AnswersOnlyTheFirstLine) {
    const Served served =
        serve(settings, "{\"id\":\"1\",\"action\":\"stop\"}\n{\"id\":\"2\",\"action\":\"stop\"}\n");
    EXPECT_EQ(served.status, std::nullopt);
    EXPECT_EQ(served.reply, "{\"id\":\"1\",\"ok\":true}\n");
}

TEST_F(HandleClientTest, TrimsUnicodeBlanksAndAnswersALineEndedByTheStream) {
    EXPECT_EQ(serve(settings, "\u3000 {\"action\":\"stop\"}\u00a0\r\n").reply, stopped);
    EXPECT_EQ(serve(settings, "{\"action\":\"stop\"}").reply, stopped);
}

TEST_F(HandleClientTest, ALineOfBlanksIsAnEmptyRequest) {
    EXPECT_EQ(serve(settings, "   \t \r\n").reply,
              "{\"id\":null,\"ok\":false,\"error\":\"invalid json: EOF while parsing a value at "
              "line 1 column 0\"}\n");
}

TEST_F(HandleClientTest, AClientThatSendsNothingGetsNothing) {
    const Served served = serve(settings, "");
    EXPECT_EQ(served.status, std::nullopt);
    EXPECT_EQ(served.reply, "");
}

TEST_F(HandleClientTest, BytesThatAreNotUtf8GetAnInvalidJsonReply) {
    const Served served = serve(settings, "{\"action\":\"st\xFFop\"}\n");
    EXPECT_EQ(served.status, std::nullopt);
    EXPECT_EQ(served.reply,
              "{\"id\":null,\"ok\":false,\"error\":\"invalid json: stream did not contain valid "
              "UTF-8\"}\n");
}

TEST_F(HandleClientTest, ALineLongerThanTheLimitIsRefused) {
    const std::string line = "{\"action\":\"stop\"}";  // 17 bytes
    settings.max_line_bytes = line.size();
    EXPECT_EQ(serve(settings, line + "\n").reply, stopped);
    EXPECT_EQ(serve(settings, line).reply, stopped);

    settings.max_line_bytes = line.size() - 1;
    const Served served = serve(settings, line + "\n");
    EXPECT_EQ(served.status, std::nullopt);
    EXPECT_EQ(served.reply,
              "{\"id\":null,\"ok\":false,\"error\":\"request too long: a request line may hold at "
              "most 16 bytes\"}\n");
}

// The worst escaping turns each byte into six ("\u0001"); the largest configuration that the
// size check lets through must still reach that check.
TEST_F(HandleClientTest, TheLineLimitLeavesRoomForTheLargestEscapedConfig) {
    for (const auto& [bytes, error] :
         {std::pair{max_config_bytes, std::string("config is not valid JSON")},
          std::pair{max_config_bytes + 1, std::string("config too large (4194305 bytes)")}}) {
        const nlohmann::json request = {{"action", "start"},
                                        {"config", std::string(bytes, '\x01')}};
        const Served served = serve(settings, request.dump() + "\n");
        EXPECT_EQ(served.reply, "{\"id\":null,\"ok\":false,\"error\":\"" + error + "\"}\n");
    }
}

// The budget is twice the longest line: two clients that send lines of that length at once
// are both served.
TEST_F(HandleClientTest, TwoLinesOfTheLongestLengthFitTheBudgetAtOnce) {
    // Past the buffer's first steps (4 KiB, doubling), so its last step is cut to the limit.
    settings.max_line_bytes = 20000;
    settings.line_budget_bytes = 2 * settings.max_line_bytes;
    const std::string head = R"({"action":"stop","pad":")";
    const std::string line =
        head + std::string(settings.max_line_bytes - head.size() - 2, 'a') + "\"}";
    ASSERT_EQ(line.size(), settings.max_line_bytes);
    CoreRunner runner(settings);
    HelperServer server(settings, runner);

    // The first client sends all of its line but its end, and the server holds it meanwhile.
    int first[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, first), 0);
    Status first_status;
    std::thread first_served([&] { first_status = server.handle_client(first[1]); });
    test::send_all(first[0], line);
    ASSERT_TRUE(test::wait_until([&] {
        int unread = 0;
        return ::ioctl(first[1], FIONREAD, &unread) == 0 && unread == 0;
    }));

    int second[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, second), 0);
    std::thread second_client([&] {
        test::send_all(second[0], line + "\n");
        ::shutdown(second[0], SHUT_WR);
    });
    EXPECT_EQ(server.handle_client(second[1]), std::nullopt);
    ::close(second[1]);
    second_client.join();
    EXPECT_EQ(test::read_all(second[0]), stopped);
    ::close(second[0]);

    test::send_all(first[0], "\n");
    ::shutdown(first[0], SHUT_WR);
    first_served.join();
    ::close(first[1]);
    EXPECT_EQ(first_status, std::nullopt);
    EXPECT_EQ(test::read_all(first[0]), stopped);
    ::close(first[0]);
}

TEST_F(HandleClientTest, AClientThatStallsIsCutOffAfterTheReadTimeout) {
    settings.read_timeout = 100ms;
    const Served served = serve(settings, "{\"action\":", /*keep_open=*/true);
    ASSERT_TRUE(served.status.has_value());
    EXPECT_EQ(served.status->message, "read timed out after 100 ms");
    EXPECT_EQ(served.reply, "");
}

// One deadline for the whole reply, not one per send: a client that keeps taking a little at a
// time must not hold its connection for as long as it likes.
TEST_F(HandleClientTest, AReaderTooSlowForTheReplyIsCutAtItsDeadline) {
    settings.reply_timeout = 300ms;
    // The reply echoes the id, far more than the socket buffers hold.
    const std::string id(4 << 20, 'i');
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::size_t received = 0;
    std::thread reader([&] {
        test::send_all(fds[0], nlohmann::json{{"id", id}, {"action", "stop"}}.dump() + "\n");
        char buf[1024];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
            received += static_cast<std::size_t>(n);
            std::this_thread::sleep_for(1ms);  // a reader that takes a little at a time
        }
    });
    CoreRunner runner(settings);
    HelperServer server(settings, runner);
    const Status status = server.handle_client(fds[1]);
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->message, "reply timed out after 300 ms");
    EXPECT_LT(received, id.size());
}

}  // namespace
}  // namespace tolvex::helper
