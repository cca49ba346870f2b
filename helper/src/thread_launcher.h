#pragma once

#include <functional>

namespace tolvex::helper {

// Starts a piece of work on a thread of its own; false when the system refuses to create the
// thread. A seam, so that tests can refuse.
using ThreadLauncher = std::function<bool(std::function<void()> work)>;

// Runs `work` on a new detached thread.
bool launch_detached(std::function<void()> work);

}  // namespace tolvex::helper
