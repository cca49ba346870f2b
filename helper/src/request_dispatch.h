#pragma once

#include <string_view>

#include "core_runner.h"
#include "helper_response.h"

namespace tolvex::helper {

// Reads one trimmed request line, carries out its action and gives the reply. `order` is the
// place of the line's connection in the order the server accepted them.
HelperResponse dispatch_request(std::string_view line, CoreRunner& runner, RequestOrder order = 0);

}  // namespace tolvex::helper
