#include "helper_server.h"

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "helper_test_support.h"

namespace tolvex::helper {
namespace {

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

}  // namespace
}  // namespace tolvex::helper
