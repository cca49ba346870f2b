/*
 * Checks acquire_core_lock on a temporary core folder: only one holder at a time, a link at
 * core.lock is refused without making its target, and the file's contents stay as they were.
 */
#include "core_lock.h"

#include <fstream>

#include <gtest/gtest.h>

#include "helper_test_support.h"

namespace tolvex::helper {
namespace {

using test::TempDir;

// Calls value() on the assumption that opening a fresh temporary folder for the current user
// succeeds.
CoreFolder folder_of(const TempDir& dir) {
    return CoreFolder::open(dir.path(), ::getuid()).value();
}

TEST(CoreLockTest, OneHolderAtATimeUntilItsDescriptorCloses) {
    TempDir dir;
    Result<UniqueFd> first = acquire_core_lock(folder_of(dir));
    ASSERT_TRUE(first.ok());
    UniqueFd held = std::move(first).value();
    const Result<UniqueFd> second = acquire_core_lock(folder_of(dir));
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message, "another Tolvex core is already active on this machine");
    // Closing the held descriptor gives the lock back, so the next acquire succeeds.
    held.reset();
    EXPECT_TRUE(acquire_core_lock(folder_of(dir)).ok());
}

TEST(CoreLockTest, NeverFollowsALinkAtTheLockPath) {
    TempDir dir;
    const auto elsewhere = dir / "elsewhere";
    std::filesystem::create_symlink(elsewhere, dir / "core.lock");
    EXPECT_FALSE(acquire_core_lock(folder_of(dir)).ok());
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

TEST(CoreLockTest, KeepsWhatTheFileHolds) {
    TempDir dir;
    { std::ofstream(dir / "core.lock") << "12345"; }
    EXPECT_TRUE(acquire_core_lock(folder_of(dir)).ok());
    EXPECT_EQ(test::read_file(dir / "core.lock"), "12345");
}

}  // namespace
}  // namespace tolvex::helper
