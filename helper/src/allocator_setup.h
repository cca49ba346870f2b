#pragma once

namespace tolvex::helper {

// Makes the allocator hand every large block back to the system as soon as it is freed, so
// memory that a burst of long request lines needed is given back once they are answered.
void give_large_blocks_back_when_freed();

}  // namespace tolvex::helper
