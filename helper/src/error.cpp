/*
 * Turns errno into an error message, reading errno before any string building can change it.
 */
#include "error.h"

#include <cerrno>
#include <cstring>

namespace tolvex::helper {

Error system_error(const std::string& what) {
    const int err = errno;
    return Error{what + ": " + std::strerror(err) + " (os error " + std::to_string(err) + ")"};
}

}  // namespace tolvex::helper
