#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QString>

#include "common/json.h"

namespace tolvex {

// Far above any reply, stored state or configuration the app reads, and shallow enough that
// the steps which recurse once per level (copying, comparing and writing a value) stay far
// from the end of any thread's stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Text from outside that could not be read as JSON. The message says where reading stopped and
// why, and never quotes the text: a reply cut short may hold a session token, a configuration
// the node's password.
class JsonReadError : public std::runtime_error {
public:
    JsonReadError(std::size_t byte, std::string reason, bool tooManyValues = false);

    // Where reading stopped: a byte of the text's UTF-8 form, counted from 1.
    std::size_t byte() const { return _byte; }
    // "nested deeper than 512 levels", "more than 4096 values", "syntax error while parsing
    // object - ...".
    const std::string& reason() const { return _reason; }
    // The text may be valid JSON, only larger than its reader takes.
    bool tooManyValues() const { return _tooManyValues; }

private:
    std::size_t _byte;
    std::string _reason;
    bool _tooManyValues;
};

// What a text may hold at most of values (arrays, objects, strings and keys, numbers, true,
// false, null) unless its reader says less: above the stored state with the largest node list
// and the largest node configuration (the backend's answers have tighter bounds of their own,
// http/reply_bound.h). A value costs the parser 16 to 80 bytes however short its text, so this
// bounds what reading costs where the length of a text does not.
inline constexpr std::size_t kMaxJsonValues = 1024 * 1024;

// The one step that reads JSON text the app did not write itself: server replies, the
// helper's reply lines, stored preferences and configurations. RFC 8259 as nlohmann_json reads
// it, with at most kMaxJsonDepth levels of arrays and objects and at most `maxValues` values,
// both counted before anything is built. Throws JsonReadError.
Json readJson(std::string_view utf8, std::size_t maxValues = kMaxJsonValues);
// Read straight from the string's UTF-16: a configuration can be megabytes long, and a UTF-8
// copy of it would cost more than reading it. Offsets are still those of the UTF-8 form.
Json readJson(const QString& text, std::size_t maxValues = kMaxJsonValues);

}  // namespace tolvex
