/*
 * Names the five core runner states and the text "status" shows for each; a value outside the five
 * reads as "failed".
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvex::helper {

enum class CoreState : std::uint8_t {
    Stopped = 0,
    Starting = 1,
    Running = 2,
    Stopping = 3,
    Failed = 4
};

// The text that "status" reports.
constexpr std::string_view status_text(CoreState state) {
    switch (state) {
        case CoreState::Stopped:
            return "stopped";
        case CoreState::Starting:
            return "starting";
        case CoreState::Running:
            return "running";
        case CoreState::Stopping:
            return "stopping";
        case CoreState::Failed:
            return "failed";
    }
    // Reached only by a value cast from outside the five enumerators.
    return "failed";
}

}  // namespace tolvex::helper
