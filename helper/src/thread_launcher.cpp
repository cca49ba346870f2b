#include "thread_launcher.h"

#include <system_error>
#include <thread>

namespace tolvex::helper {

bool launch_detached(std::function<void()> work) {
    try {
        // std::thread throws std::system_error when it cannot start a thread; detaching leaves the
        // thread running on its own.
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace tolvex::helper
