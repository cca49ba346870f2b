#pragma once

#include <string_view>

#include "core_runner.h"
#include "helper_response.h"

namespace tolvex::helper {

// Reads one trimmed request line, carries out its action and gives the reply.
HelperResponse dispatch_request(std::string_view line, CoreRunner& runner);

}  // namespace tolvex::helper
