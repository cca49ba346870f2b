#pragma once

namespace tolvex {

// Has the C library's allocator give blocks of 128 KiB and more back to the system when they
// are freed, all the time the process runs. Called once, before anything is allocated in bulk.
void giveLargeBlocksBackWhenFreed();

}  // namespace tolvex
