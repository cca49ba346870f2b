// The runner in this process with the stand-in core, for the orders of events that a socket
// cannot set up.
#include "core_runner.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core_folder.h"
#include "core_lock.h"
#include "helper_test_support.h"
#include "trust.h"

namespace tolvex::helper {
namespace {

using namespace std::chrono_literals;
using test::core_config;
using test::CoreEndSwitch;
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
        // A start ends as soon as the core listens; this only bounds a machine that is slow.
        s.start_wait = 20s;
        return s;
    }
    bool lock_free() const {
        const HelperSettings s = settings();
        return acquire_core_lock(CoreFolder::open(s.daemon_dir, ::getuid()).value()).ok();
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
    EXPECT_EQ(runner.status().state, CoreState::Stopping);
    EXPECT_TRUE(runner.status().running);
    EXPECT_EQ(runner.status().last_error, "core did not stop within timeout");
    EXPECT_EQ(first.get()->message, "core stop timeout");
}

// The stop comes after the start took the state and before its core thread got going: the
// core must never run, and the start must not report a core that does not listen.
TEST_F(CoreRunnerTest, AStopDuringAStartIsNotLost) {
    Gate gate;
    CoreRunner& runner = lasting_runner(settings(), gate.launcher());
    auto start = std::async(std::launch::async, [&] { return runner.start_core(core_config()); });
    ASSERT_TRUE(state_is(runner, CoreState::Starting));
    auto stop = std::async(std::launch::async, [&] { return runner.stop_core(); });
    ASSERT_TRUE(state_is(runner, CoreState::Stopping));

    gate.open();
    EXPECT_EQ(stop.get(), std::nullopt);
    const Status started = start.get();
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(started->message, "core stopped before it was ready");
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
    EXPECT_EQ(runner.status().last_error, std::nullopt);
}

TEST_F(CoreRunnerTest, ACoreThatEndsCleanlyAfterTheStartWaitIsAFailure) {
    CoreRunner& runner = lasting_runner(settings());
    const CoreEndSwitch core_end;
    ASSERT_EQ(runner.start_core(core_config(core_end.knobs())), std::nullopt);
    EXPECT_EQ(runner.status().state, CoreState::Running);
    core_end.end();
    ASSERT_TRUE(state_is(runner, CoreState::Failed));
    EXPECT_EQ(runner.status().last_error, "core exited unexpectedly");
}

// Which of the core's folders a case spoils, and how.
struct FolderCase {
    const char* name;
    std::filesystem::path HelperSettings::*folder;
    const char* below;  // a folder below it, or none
    bool as_link;       // else: open to writes by others
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class CoreFolderTest : public CoreRunnerTest, public ::testing::WithParamInterface<FolderCase> {};

// Nothing is made in a folder before it passed the check, and no link is followed on the way:
// a root process must not be steered into creating files where someone else chose.
TEST_P(CoreFolderTest, ASpoiledFolderFailsTheStartAndNothingIsMadeThrough) {
    const FolderCase& c = GetParam();
    HelperSettings s = settings();
    // The core thread refuses the folder, which ends the start's wait as soon as it happens:
    // however slowly that thread gets going, the start reports the refusal, and a start that
    // waited out its wait would not end within the test's time.
    s.start_wait = std::chrono::hours(1);
    const std::filesystem::path folder = s.*c.folder;
    const std::filesystem::path spoiled = c.below ? folder / c.below : folder;
    const auto elsewhere = dir / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(spoiled.parent_path());
    if (c.as_link) {
        std::filesystem::create_directory_symlink(elsewhere, spoiled);
    } else {
        std::filesystem::create_directory(spoiled);
        std::filesystem::permissions(spoiled, std::filesystem::perms(0777));
    }

    CoreRunner& runner = lasting_runner(s);
    const Status start = runner.start_core(core_config());
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->message,
              "core folder not trusted: " + spoiled.string() + " " +
                  (c.as_link ? "is a link or not a folder" : "is writable by group or others") +
                  "; the core's folders must be reached without links and belong to " +
                  trusted_owners(::getuid()) + ", writable by no one else");
    EXPECT_EQ(runner.status().state, CoreState::Failed);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    if (!c.as_link) {
        EXPECT_TRUE(std::filesystem::is_empty(spoiled));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, CoreFolderTest,
    ::testing::Values(FolderCase{"DaemonFolderIsALink", &HelperSettings::daemon_dir, nullptr, true},
                      FolderCase{"DaemonFolderIsOpen", &HelperSettings::daemon_dir, nullptr, false},
                      FolderCase{"WorkFolderIsALink", &HelperSettings::work_dir, nullptr, true},
                      FolderCase{"WorkFolderIsOpen", &HelperSettings::work_dir, nullptr, false},
                      FolderCase{"LogFolderIsALink", &HelperSettings::work_dir, "log", true},
                      FolderCase{"LogFolderIsOpen", &HelperSettings::work_dir, "log", false}),
    [](const auto& info) { return std::string(info.param.name); });

// What stands where the lock file belongs.
enum class InTheWay { Link, Folder, Fifo };

void PrintTo(InTheWay in_the_way, std::ostream* os) {
    *os << (in_the_way == InTheWay::Link     ? "Link"
            : in_the_way == InTheWay::Folder ? "Folder"
                                             : "Fifo");
}

class LockFileInTheWayTest : public CoreRunnerTest,
                             public ::testing::WithParamInterface<InTheWay> {};

// Something that is not the lock file at its place is no other core: the start says what it
// is and what to do about it, and neither follows a link nor waits for a reader of a FIFO.
TEST_P(LockFileInTheWayTest, FailsTheStartSayingWhatIsThereAndWhatToDo) {
    const HelperSettings s = settings();
    std::filesystem::create_directories(s.daemon_dir);
    const auto lock = s.daemon_dir / "core.lock";
    const auto elsewhere = dir / "elsewhere";
    std::string what;
    switch (GetParam()) {
        case InTheWay::Link:
            std::filesystem::create_symlink(elsewhere, lock);
            what = "is a link";
            break;
        case InTheWay::Folder:
            std::filesystem::create_directory(lock);
            what = "is a folder";
            break;
        case InTheWay::Fifo:
            ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0);
            what = "is not a regular file";
            break;
    }

    CoreRunner& runner = lasting_runner(s);
    const Status start = runner.start_core(core_config());
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->message, "lock file " + lock.string() + " " + what +
                                  "; remove it, and the next start makes a new one");
    EXPECT_EQ(runner.status().state, CoreState::Failed);
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

INSTANTIATE_TEST_SUITE_P(Things, LockFileInTheWayTest,
                         ::testing::Values(InTheWay::Link, InTheWay::Folder, InTheWay::Fifo),
                         [](const auto& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

TEST(CoreFolderOpenTest, MakesWhatIsMissingButFollowsNoLinkOnTheWay) {
    TempDir dir;
    const Result<CoreFolder> made = CoreFolder::open(dir / "a" / "b" / "c", ::getuid());
    ASSERT_TRUE(made.ok()) << made.error().message;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b" / "c"));

    std::filesystem::create_directory(dir / "elsewhere");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "via");
    const Result<CoreFolder> through = CoreFolder::open(dir / "via" / "daemon", ::getuid());
    ASSERT_FALSE(through.ok());
    EXPECT_EQ(through.error().message.find("core folder not trusted: " + (dir / "via").string() +
                                           " is a link or not a folder"),
              0u);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
}

// How the folder above a core folder is left.
struct WayCase {
    const char* name;
    int mode;
    bool other_owner;
    std::string why;  // empty: the way passes
};

void PrintTo(const WayCase& c, std::ostream* os) {
    *os << c.name;
}

class FolderOnTheWayTest : public ::testing::TestWithParam<WayCase> {};

// Whoever may write a folder on the way could put a link in place of what lies below it once
// it was checked, and steer where the root core writes: every folder on the way is checked
// before anything is made in it. A sticky folder (such as /tmp) passes: there only an entry's
// owner may move it.
TEST_P(FolderOnTheWayTest, IsCheckedBeforeAnythingIsMadeInIt) {
    const WayCase& c = GetParam();
    constexpr uid_t nobody = 65534;
    if (c.other_owner && ::geteuid() != 0) {
        GTEST_SKIP() << "handing a folder to another user needs root";
    }
    TempDir dir;
    const auto above = dir / "above";
    std::filesystem::create_directory(above);
    if (c.other_owner) {
        ASSERT_EQ(::chown(above.c_str(), nobody, nobody), 0);
    }
    std::filesystem::permissions(above, std::filesystem::perms(c.mode));

    const Result<CoreFolder> opened = CoreFolder::open(above / "sub" / "daemon", ::getuid());
    ASSERT_EQ(opened.ok(), c.why.empty()) << (opened.ok() ? "" : opened.error().message);
    if (c.why.empty()) {
        EXPECT_TRUE(std::filesystem::is_directory(above / "sub" / "daemon"));
        return;
    }
    EXPECT_EQ(opened.error().message,
              "core folder not trusted: " + above.string() + " " + c.why +
                  "; every folder on the way to the core's folders must belong to " +
                  trusted_owners(::getuid()) +
                  " and be writable by no one else, unless it has the sticky bit");
    EXPECT_TRUE(std::filesystem::is_empty(above));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderOnTheWayTest,
    ::testing::Values(WayCase{"Closed", 0755, false, ""},
                      WayCase{"StickyAndOpenToAll", 01777, false, ""},
                      WayCase{"OpenToOthers", 0757, false, "is writable by group or others"},
                      WayCase{"OpenToGroup", 0775, false, "is writable by group or others"},
                      WayCase{"OfAnotherUser", 0755, true, "belongs to uid 65534"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where a trust case changes the installed library: the file, its folder, or the folder above
// that one.
enum class Spot { None, File, Folder, Above };

struct TrustCase {
    const char* name;
    Spot spot;
    int mode;  // the spot's permission bits, unless it is handed to another user or made a link
    bool other_owner;
    bool as_link;
    std::string why;  // empty: the library loads
};

void PrintTo(const TrustCase& c, std::ostream* os) {
    *os << c.name;
}

class CoreLibraryTrustTest : public ::testing::TestWithParam<TrustCase> {};

// A root process loads only code that nobody but root and the trusted owner could have put in
// place: the file and every folder above it.
TEST_P(CoreLibraryTrustTest, LoadsOnlyWhatNoOneElseCouldHavePlaced) {
    const TrustCase& c = GetParam();
    constexpr uid_t nobody = 65534;
    if (c.other_owner && ::geteuid() != 0) {
        GTEST_SKIP() << "handing a file to another user needs root";
    }
    TempDir dir;
    const auto folder = test::install_core(dir);
    const auto library = folder / CoreLibrary::file_name;
    const std::filesystem::path spot = c.spot == Spot::File     ? library
                                       : c.spot == Spot::Folder ? folder
                                                                : dir.path();
    if (c.as_link) {
        const auto elsewhere = test::install_core(dir) / CoreLibrary::file_name;
        std::filesystem::remove(library);
        std::filesystem::create_symlink(elsewhere, library);
    } else if (c.other_owner) {
        ASSERT_EQ(::chown(spot.c_str(), nobody, nobody), 0);
    } else if (c.spot != Spot::None) {
        std::filesystem::permissions(spot, std::filesystem::perms(c.mode));
    }

    CoreLibrary lib(folder, ::getuid());
    const Result<void*> handle = lib.handle();
    EXPECT_EQ(handle.ok(), c.why.empty());
    if (!c.why.empty()) {
        EXPECT_EQ(handle.error().message,
                  "core library not trusted: " + spot.string() + " " + c.why +
                      "; the library and every folder above it must belong to " +
                      trusted_owners(::getuid()) + " and be writable by no one else");
    }
}

const std::string open_to_writes = "is writable by group or others";

INSTANTIATE_TEST_SUITE_P(
    Modes, CoreLibraryTrustTest,
    ::testing::Values(
        TrustCase{"Closed", Spot::None, 0, false, false, ""},
        TrustCase{"ReadOnlyFile", Spot::File, 0500, false, false, ""},
        TrustCase{"FileWritableByGroup", Spot::File, 0775, false, false, open_to_writes},
        TrustCase{"FileWritableByOthers", Spot::File, 0757, false, false, open_to_writes},
        TrustCase{"FileOfAnotherUser", Spot::File, 0, true, false, "belongs to uid 65534"},
        TrustCase{"Link", Spot::File, 0, false, true, "is not a regular file"},
        TrustCase{"FolderWritableByOthers", Spot::Folder, 0777, false, false, open_to_writes},
        TrustCase{"FolderHigherUpWritableByGroup", Spot::Above, 0775, false, false, open_to_writes},
        TrustCase{"FolderHigherUpOfAnotherUser", Spot::Above, 0, true, false,
                  "belongs to uid 65534"}),
    [](const auto& info) { return std::string(info.param.name); });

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
