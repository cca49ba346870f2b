/*
 * Leases draw on one shared byte count guarded by a mutex; a lease only grows, and gives all it
 * holds back when released or destroyed.
 */
#include "line_budget.h"

namespace tolvex::helper {

bool LineBudget::Lease::grow_to(std::size_t bytes) {
    if (bytes <= _bytes) {
        return true;
    }
    // Only the difference is taken: a lease at 100 bytes growing to 250 takes 150.
    if (!_budget->take(bytes - _bytes)) {
        return false;
    }
    _bytes = bytes;
    return true;
}

void LineBudget::Lease::release() {
    _budget->give_back(_bytes);
    _bytes = 0;
}

bool LineBudget::take(std::size_t bytes) {
    std::lock_guard lock(_mutex);
    if (bytes > _left) {
        return false;
    }
    _left -= bytes;
    return true;
}

void LineBudget::give_back(std::size_t bytes) {
    std::lock_guard lock(_mutex);
    _left += bytes;
}

}  // namespace tolvex::helper
