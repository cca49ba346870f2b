#pragma once

#include <string_view>

namespace tolvex::helper {

// Writes `text` and "\n" to standard error in one write, so lines of different threads never mix.
void stderr_line(std::string_view text);

}  // namespace tolvex::helper
