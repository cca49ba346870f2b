#include "common/allocator_setup.h"

#include <cstdlib>

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tolvex {
namespace {

#if defined(__GLIBC__)
// Bytes the allocator holds in blocks mapped on their own.
std::size_t mappedBytes() {
    return mallinfo2().hblkhd;
}

TEST(AllocatorSetupTest, ABlockOfAMegabyteIsGivenBackEvenAfterALargerOneWasFreed) {
    giveLargeBlocksBackWhenFreed();
    // Left alone, freeing this raises the bar to 4 MiB, and the next block comes from the heap,
    // which keeps it once freed.
    std::free(std::malloc(4 << 20));
    const std::size_t before = mappedBytes();
    void* block = std::malloc(1 << 20);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(mappedBytes(), before + (1 << 20));
    std::free(block);
    EXPECT_EQ(mappedBytes(), before);
}
#endif

}  // namespace
}  // namespace tolvex
