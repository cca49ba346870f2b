#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvex {

// A backend or stored record held a JSON value of another type than its field takes. The
// record readers throw it; the backend client turns it into its type-error failure and the
// app-state loader reports it. `path()` names the offending value from the outermost record
// down ("list[3].id"); it is empty when the value handed to the reader was itself wrong.
class JsonTypeError : public std::runtime_error {
public:
    JsonTypeError(std::string path, std::string expected, std::string found);

    const std::string& path() const { return _path; }
    // What the field takes ("a whole number", "an object") and what stood there ("a string").
    const std::string& expected() const { return _expected; }
    const std::string& found() const { return _found; }

    // The same error seen from the record one level up, where the value sits under `key` or
    // at `index` of a list.
    JsonTypeError under(std::string_view key) const;
    JsonTypeError at(std::size_t index) const;

private:
    // This error with `step` (a key or "[index]") put in front of its path.
    JsonTypeError _from(std::string step) const;

    std::string _path;
    std::string _expected;
    std::string _found;
};

}  // namespace tolvex
