#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "common/json.h"

namespace tolvex {

// Far above any reply, stored state or configuration the app reads, and shallow enough that
// the steps which recurse once per level (copying, comparing and writing a value) stay far
// from the end of any thread's stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Text from outside that the reader did not read: not JSON, or beyond one of the reader's
// bounds. The message says where reading stopped and why, and never quotes the text: a reply
// cut short may hold a session token, a configuration the node's password.
class JsonReadError : public std::runtime_error {
public:
    // Which bound of the reader a text passed.
    enum class Bound {
        none,
        // Nested deeper than kMaxJsonDepth.
        depth,
        // More values, or more entries in one array, than its reader takes: the text may be
        // valid JSON all the same.
        size,
    };

    JsonReadError(std::size_t byte, std::string reason, Bound passed = Bound::none);

    // Where reading stopped: a byte of the text's UTF-8 form, counted from 1.
    std::size_t byte() const { return _byte; }
    // "nested deeper than 512 levels", "more than 4096 values", "more than 20000 entries in
    // one list", "syntax error while parsing object - ...".
    const std::string& reason() const { return _reason; }
    Bound passed() const { return _passed; }
    // The text may be valid JSON, only larger than its reader takes.
    bool tooLarge() const { return _passed == Bound::size; }

private:
    std::size_t _byte;
    std::string _reason;
    Bound _passed;
};

// What a text may hold at most of values (arrays, objects, strings and keys, numbers, true,
// false, null) unless its reader says less: above the stored state with the largest node list
// and the largest node configuration (the backend's answers have tighter bounds of their own,
// http/reply_bound.h). A value costs the parser 16 to 80 bytes however short its text, so this
// bounds what reading costs where the length of a text does not.
inline constexpr std::size_t kMaxJsonValues = 1024 * 1024;

// No bound on the entries of one array beyond the bound on values.
inline constexpr std::size_t kAnyNumberOfEntries = static_cast<std::size_t>(-1);

// The one step that reads JSON text the app did not write itself: server replies, the
// helper's reply lines, stored preferences and configurations. RFC 8259 as nlohmann_json reads
// it, with at most kMaxJsonDepth levels of arrays and objects, at most `maxValues` values and
// at most `maxEntries` entries in any one array, all counted before anything is built. Throws
// JsonReadError.
Json readJson(std::string_view utf8, std::size_t maxValues = kMaxJsonValues,
              std::size_t maxEntries = kAnyNumberOfEntries);
// Read straight from the string's UTF-16: a configuration can be megabytes long, and a UTF-8
// copy of it would cost more than reading it. Offsets are still those of the UTF-8 form.
Json readJson(const QString& text, std::size_t maxValues = kMaxJsonValues,
              std::size_t maxEntries = kAnyNumberOfEntries);

// One member of an object read by readJsonMembers: its value, or why it could not be read.
struct JsonMember {
    std::string key;
    std::optional<Json> value;
    // When the value could not be read: where (a byte of the whole text) and why.
    std::optional<JsonReadError> error;
    // Where the member's value stands in the text, in UTF-16 units.
    qsizetype textStart = 0;
    qsizetype textLength = 0;
};

// The members of the object that `text` holds, each read on its own with its own bound of
// `maxValuesEach` values, so that a member that cannot be read leaves the others readable: a
// stored state whose node list grew beyond the bound keeps its sign-in and settings. A text cut
// off, or broken between two members, keeps the members before the break; what follows is one
// last member without a key and with the error. None when the text does not begin an object.
std::optional<std::vector<JsonMember>> readJsonMembers(const QString& text,
                                                       std::size_t maxValuesEach = kMaxJsonValues);

}  // namespace tolvex
