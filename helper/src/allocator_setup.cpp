#include "allocator_setup.h"

#include <cstdlib>  // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tolvex::helper {

void give_large_blocks_back_when_freed() {
#if defined(__GLIBC__)
    // glibc maps blocks of 128 KiB and more on their own and unmaps them when they are freed,
    // but after the first such free it raises that bar (up to 32 MiB) and keeps what is freed
    // below it in its per-thread heaps, where malloc_trim cannot reach it. A fixed bar keeps the
    // first behaviour. The macOS allocator gives large blocks back on its own.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace tolvex::helper
