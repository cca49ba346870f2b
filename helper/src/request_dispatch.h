#pragma once

#include <cstddef>
#include <string_view>

#include "core_runner.h"
#include "helper_response.h"

namespace tolvex::helper {

// The longest "run" a start may name (the app's is a UUID).
inline constexpr std::size_t max_run_bytes = 128;

// Reads one trimmed request line, carries out its action and gives the reply. `order` is the
// place of the line's connection in the order the server accepted them, `uid` the user on its
// other end.
HelperResponse dispatch_request(std::string_view line, CoreRunner& runner, RequestOrder order = 0,
                                uid_t uid = 0);

}  // namespace tolvex::helper
