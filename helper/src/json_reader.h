#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace tolvex::helper {

// A strict JSON reader (RFC 8259) that names its faults the way the helper protocol reports
// them: "<fault> at line L column C", L counting lines from 1 and C counting bytes from the start
// of that line. It nests at most 127 arrays and objects. It exists because the protocol needs
// what general JSON libraries do not give: duplicate keys found rather than overwritten, and
// fault texts and positions that a client can rely on.
class JsonReader {
public:
    static constexpr int max_depth = 127;

    explicit JsonReader(std::string_view text) : _text(text) {}

    // Reads the whole text as one JSON value with nothing but white space around it.
    static Status check_document(std::string_view text);

    // Skips white space and gives the next byte without taking it; none at the end of the text.
    std::optional<char> peek();
    void take() { ++_pos; }

    // Takes the "[" or "{" ahead, one level deeper.
    Status enter();
    void leave() { ++_depth_left; }

    // Inside an array (close "]") or an object (close "}"), after its opening byte (`first`) or
    // after a member: true when another member follows (its comma taken), false when the
    // closing byte was taken.
    Result<bool> more(char close, bool first);

    // The key ahead and the colon after it.
    Result<std::string> read_key();
    Status read_colon();

    // The value ahead as a string, or none for null when `nullable`; any other value is an
    // "invalid type" fault that expects a string.
    Result<std::optional<std::string>> read_string(bool nullable);

    Status skip_value();

    // Nothing but white space is left.
    Status end();

    // A fault at the byte ahead, and one at the reading position (just after what was read).
    Error fault_ahead(std::string_view description) const;
    Error fault_here(std::string_view description) const;

    // "invalid type: <the value ahead>, expected <expected>"; takes a scalar value ahead.
    Error invalid_type(std::string_view expected);

private:
    Error fault_at(std::size_t index, std::string_view description) const;
    Status scan_string(std::string* out);
    Status scan_escape(std::string* out);
    Result<unsigned> scan_hex4();
    Result<std::string_view> scan_number();
    Status scan_literal(std::string_view rest);
    Status skip_container(char close);
    Result<std::string> describe_number(std::string_view number);

    std::string_view _text;
    std::size_t _pos = 0;
    int _depth_left = max_depth + 1;
};

}  // namespace tolvex::helper
