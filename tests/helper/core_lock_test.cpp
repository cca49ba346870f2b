#include "core_lock.h"

#include <fstream>

#include <gtest/gtest.h>

#include "helper_test_support.h"

namespace tolvex::helper {
namespace {

using test::TempDir;

TEST(CoreLockTest, OneHolderAtATimeUntilItsDescriptorCloses) {
    TempDir dir;
    const auto daemon_dir = dir / "a" / "b";  // made with its parents
    UniqueFd first = acquire_core_lock(daemon_dir, daemon_dir / "core.lock");
    ASSERT_TRUE(first.valid());
    EXPECT_FALSE(acquire_core_lock(daemon_dir, daemon_dir / "core.lock").valid());
    first.reset();
    EXPECT_TRUE(acquire_core_lock(daemon_dir, daemon_dir / "core.lock").valid());
}

TEST(CoreLockTest, NeverFollowsALinkAtTheLockPath) {
    TempDir dir;
    const auto elsewhere = dir / "elsewhere";
    std::filesystem::create_symlink(elsewhere, dir / "core.lock");
    EXPECT_FALSE(acquire_core_lock(dir.path(), dir / "core.lock").valid());
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

TEST(CoreLockTest, KeepsWhatTheFileHolds) {
    TempDir dir;
    { std::ofstream(dir / "core.lock") << "12345"; }
    EXPECT_TRUE(acquire_core_lock(dir.path(), dir / "core.lock").valid());
    EXPECT_EQ(test::read_file(dir / "core.lock"), "12345");
}

}  // namespace
}  // namespace tolvex::helper
