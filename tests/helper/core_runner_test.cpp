// The runner in this process with the stand-in core, for the orders of events that a socket
// cannot set up.
#include "core_runner.h"

#include <condition_variable>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "core_lock.h"
#include "helper_test_support.h"

namespace tolvex::helper {
namespace {

using namespace std::chrono_literals;
using test::core_config;
using test::TempDir;

// Runners live until the process ends, as the daemon's does: detached core threads use them.
CoreRunner& lasting_runner(HelperSettings settings, ThreadLauncher launch = launch_detached) {
    static auto* const runners = new std::vector<CoreRunner*>;
    runners->push_back(new CoreRunner(std::move(settings), std::move(launch)));
    return *runners->back();
}

// Holds back the threads it launches until it is opened.
class Gate {
public:
    ThreadLauncher launcher() {
        return [this](std::function<void()> work) {
            return launch_detached([this, work = std::move(work)] {
                std::unique_lock lock(_mutex);
                _changed.wait(lock, [this] { return _open; });
                lock.unlock();
                work();
            });
        };
    }
    void open() {
        std::lock_guard lock(_mutex);
        _open = true;
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _open = false;
};

class CoreRunnerTest : public ::testing::Test {
protected:
    HelperSettings settings() const {
        HelperSettings s = test::temp_settings(dir);
        s.core_lib_dir = core;
        s.start_wait = 100ms;
        return s;
    }
    bool lock_free() const {
        const HelperSettings s = settings();
        return acquire_core_lock(s.daemon_dir, s.lock_path).valid();
    }
    bool state_is(const CoreRunner& runner, CoreState state) const {
        return test::wait_until([&] { return runner.status().state == state; });
    }

    TempDir dir;
    std::filesystem::path core = test::install_core(dir);
};

TEST_F(CoreRunnerTest, ASecondStopWaitsForTheFirstOneAndSharesItsOutcome) {
    CoreRunner& runner = lasting_runner(settings());
    ASSERT_EQ(runner.start_core(core_config(R"({"ignore_shutdown_ms":2000})")), std::nullopt);
    auto first = std::async(std::launch::async, [&] { return runner.stop_core(); });
    ASSERT_TRUE(state_is(runner, CoreState::Stopping));

    EXPECT_EQ(runner.stop_core(), std::nullopt);
    // The core has really ended: its thread gave the lock file back.
    EXPECT_EQ(runner.status().state, CoreState::Stopped);
    EXPECT_TRUE(lock_free());
    EXPECT_EQ(first.get(), std::nullopt);
}

TEST_F(CoreRunnerTest, ASecondStopSharesATimeOut) {
    HelperSettings s = settings();
    s.stop_wait = 300ms;
    CoreRunner& runner = lasting_runner(s);
    ASSERT_EQ(runner.start_core(core_config(R"({"ignore_shutdown_ms":60000})")), std::nullopt);
    auto first = std::async(std::launch::async, [&] { return runner.stop_core(); });
    ASSERT_TRUE(state_is(runner, CoreState::Stopping));

    const Status second = runner.stop_core();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->message, "core stop timeout");
    EXPECT_EQ(runner.status().last_error, "core did not stop within timeout");
    EXPECT_EQ(first.get()->message, "core stop timeout");
}

// The stop comes after the start took the state and before its core thread got going: the
// core must never run.
TEST_F(CoreRunnerTest, AStopDuringAStartIsNotLost) {
    Gate gate;
    CoreRunner& runner = lasting_runner(settings(), gate.launcher());
    auto start = std::async(std::launch::async, [&] { return runner.start_core(core_config()); });
    ASSERT_TRUE(state_is(runner, CoreState::Starting));
    auto stop = std::async(std::launch::async, [&] { return runner.stop_core(); });
    ASSERT_TRUE(state_is(runner, CoreState::Stopping));

    gate.open();
    EXPECT_EQ(stop.get(), std::nullopt);
    EXPECT_EQ(start.get(), std::nullopt);
    EXPECT_EQ(runner.status().state, CoreState::Stopped);
    EXPECT_FALSE(std::filesystem::exists(settings().core_log_path()));  // never called
    EXPECT_TRUE(lock_free());
}

TEST_F(CoreRunnerTest, ACoreThreadThatCannotBeMadeFailsTheStartAndTheNextStopClearsIt) {
    CoreRunner& runner = lasting_runner(settings(), [](std::function<void()>) { return false; });
    const Status start = runner.start_core(core_config());
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->message, "failed to spawn thread");
    EXPECT_EQ(runner.status().state, CoreState::Failed);
    EXPECT_EQ(runner.status().last_error, "failed to spawn thread");

    EXPECT_EQ(runner.stop_core(), std::nullopt);
    EXPECT_EQ(runner.status().state, CoreState::Stopped);
}

TEST_F(CoreRunnerTest, ACoreThatEndsCleanlyAfterTheStartWaitIsAFailure) {
    CoreRunner& runner = lasting_runner(settings());
    ASSERT_EQ(runner.start_core(core_config(R"({"exit_after_ms":3000})")), std::nullopt);
    EXPECT_EQ(runner.status().state, CoreState::Running);
    ASSERT_TRUE(state_is(runner, CoreState::Failed));
    EXPECT_EQ(runner.status().last_error, "core exited unexpectedly");
}

struct TrustCase {
    const char* name;
    int file_mode;
    int folder_mode;
    bool as_link;
    bool loads;
};

void PrintTo(const TrustCase& c, std::ostream* os) {
    *os << c.name;
}

class CoreLibraryTrustTest : public ::testing::TestWithParam<TrustCase> {};

// A root process loads only code that nobody but its owner could have put in place.
TEST_P(CoreLibraryTrustTest, LoadsOnlyAClosedLibraryInAClosedFolder) {
    TempDir dir;
    const auto folder = test::install_core(dir);
    const auto library = folder / CoreLibrary::file_name;
    if (GetParam().as_link) {
        const auto elsewhere = test::install_core(dir) / CoreLibrary::file_name;
        std::filesystem::remove(library);
        std::filesystem::create_symlink(elsewhere, library);
    } else {
        std::filesystem::permissions(library, std::filesystem::perms(GetParam().file_mode));
    }
    std::filesystem::permissions(folder, std::filesystem::perms(GetParam().folder_mode));

    CoreLibrary lib(folder, ::getuid());
    const Result<void*> handle = lib.handle();
    EXPECT_EQ(handle.ok(), GetParam().loads);
    if (!GetParam().loads) {
        EXPECT_EQ(handle.error().message, "core library not trusted: " + library.string() +
                                              " and its folder must belong " + "to uid " +
                                              std::to_string(::getuid()) +
                                              " and must not be writable by group or others");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CoreLibraryTrustTest,
    ::testing::Values(TrustCase{"Closed", 0755, 0755, false, true},
                      TrustCase{"ReadOnly", 0500, 0700, false, true},
                      TrustCase{"FileWritableByGroup", 0775, 0755, false, false},
                      TrustCase{"FileWritableByOthers", 0757, 0755, false, false},
                      TrustCase{"FolderWritableByOthers", 0755, 0777, false, false},
                      TrustCase{"Link", 0755, 0755, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoreLibraryTest, ALibraryOfAnotherOwnerIsNotLoaded) {
    TempDir dir;
    CoreLibrary lib(test::install_core(dir), ::getuid() + 1);
    EXPECT_FALSE(lib.handle().ok());
}

TEST(CoreLibraryTest, AMissingLibraryIsNamed) {
    TempDir dir;
    CoreLibrary lib(dir.path(), ::getuid());
    const Result<void*> handle = lib.handle();
    ASSERT_FALSE(handle.ok());
    EXPECT_EQ(handle.error().message,
              "core library not found: " + (dir / "libclash_ffi.dylib").string());
}

}  // namespace
}  // namespace tolvex::helper
