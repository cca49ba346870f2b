/*
 * Builds the text of a JSON type error and lets each enclosing reader re-home the error one level
 * up. `under()` and `at()` each return a new error whose path has a key or an index put in front,
 * so the path grows outward as the error passes up through nested records.
 */
#include "model/json_type_error.h"

#include <utility>

namespace tolvex {
namespace {

std::string describe(const std::string& path, const std::string& expected,
                     const std::string& found) {
    std::string text = "wrong JSON type";
    // With an empty path the location is left out, giving for example "wrong JSON type: expected
    // an object, found a string".
    if (!path.empty()) {
        text += " at \"" + path + '"';
    }
    return text + ": expected " + expected + ", found " + found;
}

}  // namespace

JsonTypeError::JsonTypeError(std::string path, std::string expected, std::string found)
    : std::runtime_error(describe(path, expected, found)),
      _path(std::move(path)),
      _expected(std::move(expected)),
      _found(std::move(found)) {}

JsonTypeError JsonTypeError::under(std::string_view key) const {
    return _from(std::string(key));
}

JsonTypeError JsonTypeError::at(std::size_t index) const {
    return _from('[' + std::to_string(index) + ']');
}

JsonTypeError JsonTypeError::_from(std::string step) const {
    // Keys are joined with a dot, but a path that starts with an index needs none. Trace: "id" at
    // 3 gives "[3].id", and that under "list" gives "list[3].id". An empty path gets no dot, so
    // at(0) gives "[0]".
    if (!_path.empty() && _path.front() != '[') {
        step += '.';
    }
    return JsonTypeError(step + _path, _expected, _found);
}

}  // namespace tolvex
