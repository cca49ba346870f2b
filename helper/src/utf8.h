#pragma once

#include <string>
#include <string_view>

namespace tolvex::helper {

bool is_valid_utf8(std::string_view bytes);

// Replaces each maximal invalid sequence with U+FFFD, so any bytes become printable text.
std::string utf8_lossy(std::string_view bytes);

// Removes from both ends every character that Unicode counts as white space (not only the four
// JSON blanks). Expects valid UTF-8.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace tolvex::helper
