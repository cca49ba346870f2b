/*
 * Writes a line to standard error by appending the newline to a copy, then looping over partial
 * writes until all bytes are out or a write fails.
 */
#include "stderr_line.h"

#include <string>

#include <unistd.h>

namespace tolvex::helper {

void stderr_line(std::string_view text) {
    std::string line(text);
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n <= 0) {
            return;  // nowhere else to tell
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace tolvex::helper
