#include "common/allocator_setup.h"

#include <cstdlib>  // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tolvex {

void giveLargeBlocksBackWhenFreed() {
#if defined(__GLIBC__)
    // glibc maps blocks of 128 KiB and more on their own and unmaps them when they are freed,
    // but after the first such free it raises that bar to the block's size, and the bar for
    // giving back the top of its heap to twice that: one picture of a few megabytes decoded at
    // start-up was enough for the heap to keep what the start-up freed, 1.5 MiB at idle. A
    // fixed bar keeps the first behaviour. The macOS allocator gives large blocks back itself.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace tolvex
