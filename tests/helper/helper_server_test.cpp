#include "helper_server.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "helper_test_support.h"

namespace tolvex::helper {
namespace {

using namespace std::chrono_literals;
using test::exchange;

TEST(HelperServerTest, AConnectionWhoseThreadCannotBeMadeIsDroppedAndTheServerGoesOn) {
    // The server never returns; what it uses lives until the process ends.
    static test::TempDir dir;
    static const HelperSettings settings = test::temp_settings(dir);
    static CoreRunner* const runner = new CoreRunner(settings);
    auto launches = std::make_shared<std::atomic<int>>(0);
    static HelperServer* const server =
        new HelperServer(settings, *runner, [launches](std::function<void()> work) {
            return ++*launches > 1 && launch_detached(std::move(work));
        });
    std::thread([] { server->run(); }).detach();

    const std::string request = "{\"id\":\"7\",\"action\":\"status\"}\n";
    std::optional<std::string> first;
    ASSERT_TRUE(test::wait_until([&] {
        first = exchange(settings.socket_path, request);
        return first.has_value();
    }));
    EXPECT_EQ(*first, "");  // closed without a reply
    EXPECT_EQ(exchange(settings.socket_path, request),
              "{\"id\":\"7\",\"ok\":true,\"data\":{\"error\":null,\"running\":false,\"status\":"
              "\"stopped\"}}\n");
    EXPECT_EQ(launches->load(), 2);
}

// Holds back the connection threads it is asked to make while `hold` is set, until `let_go`.
struct HeldThreads {
    std::atomic<bool> hold = false;
    std::mutex mutex;
    std::vector<std::function<void()>> held;

    ThreadLauncher launcher() {
        return [this](std::function<void()> work) {
            if (!hold) {
                return launch_detached(std::move(work));
            }
            std::lock_guard lock(mutex);
            held.push_back(std::move(work));
            return true;
        };
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return held.size();
    }
    void let_go() {
        std::lock_guard lock(mutex);
        for (std::function<void()>& work : held) {
            launch_detached(std::move(work));
        }
        held.clear();
    }
};

// Each connection has a thread of its own, so a stop that came after a start may be served
// first. The client that sent it wants no core after it: the start must not bring one up.
TEST(HelperServerTest, AStartServedAfterAStopAcceptedLaterFailsAndRunsNoCore) {
    static test::TempDir dir;
    static const HelperSettings settings = [] {
        HelperSettings s = test::temp_settings(dir);
        s.core_lib_dir = test::install_core(dir);
        s.start_wait = 20s;  // only bounds a slow machine: a core that runs listens at once
        return s;
    }();
    static CoreRunner* const runner = new CoreRunner(settings);
    static HeldThreads* const threads = new HeldThreads;
    static HelperServer* const server = new HelperServer(settings, *runner, threads->launcher());
    std::thread([] { server->run(); }).detach();
    const std::string status_request = "{\"id\":\"t\",\"action\":\"status\"}\n";
    ASSERT_TRUE(test::wait_until(
        [&] { return exchange(settings.socket_path, status_request).has_value(); }));

    threads->hold = true;
    const UniqueFd start(::socket(AF_UNIX, SOCK_STREAM, 0));
    const timeval limit{30, 0};  // a daemon that hangs fails the test instead of blocking it
    ::setsockopt(start.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ASSERT_TRUE(test::connect_unix(start.get(), settings.socket_path));
    const std::string start_line =
        R"({"id":"s","action":"start","config":"{\"external-controller\":\"127.0.0.1:0\"}"})";
    test::send_all(start.get(), start_line + "\n");
    ASSERT_TRUE(test::wait_until([] { return threads->count() == 1; }));
    threads->hold = false;

    EXPECT_EQ(exchange(settings.socket_path, "{\"id\":\"p\",\"action\":\"stop\"}\n"),
              "{\"id\":\"p\",\"ok\":true}\n");
    threads->let_go();
    EXPECT_EQ(test::read_all(start.get()),
              "{\"id\":\"s\",\"ok\":false,\"error\":\"core stopped before it was ready\"}\n");
    EXPECT_EQ(exchange(settings.socket_path, status_request),
              "{\"id\":\"t\",\"ok\":true,\"data\":{\"error\":null,\"running\":false,\"status\":"
              "\"stopped\"}}\n");
    EXPECT_FALSE(std::filesystem::exists(settings.core_log_path()));  // never called
    exchange(settings.socket_path, "{\"action\":\"stop\"}\n");        // whatever ran, ends here
}

}  // namespace
}  // namespace tolvex::helper
