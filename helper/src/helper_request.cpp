/*
 * Parses one request line into a HelperRequest with a hand-written JSON reader. The first
 * character picks the form: an object is read key by key into a table indexed by field position,
 * skipping unknown keys and refusing repeated known ones, and an array is read by position as
 * exactly three strings. Both forms then leave the nesting and must pass the reader's end check.
 */
#include "helper_request.h"

#include <iterator>

#include "json_reader.h"

namespace tolvex::helper {
namespace {

// Named in the reader's type and length errors.
constexpr std::string_view type_name = "struct HelperRequest";

// One of the fields, in declaration order. The array form holds the first three; "run" comes
// only by its name.
struct Field {
    std::string_view name;
    bool nullable;
};
// Order matters: values[1] is action, the one non-nullable field, which read_object requires and
// parse_helper_request dereferences.
constexpr Field fields[] = {{"id", true}, {"action", false}, {"config", true}, {"run", true}};
constexpr std::size_t field_count = std::size(fields);
// An array with a fourth element is refused as trailing characters, so "run" cannot come by
// position.
constexpr std::size_t array_length = 3;

// The values read so far, by field index.
using Values = std::optional<std::string>[field_count];

Status read_field(JsonReader& reader, std::size_t index, std::optional<std::string>& into) {
    Result<std::optional<std::string>> value = reader.read_string(fields[index].nullable);
    if (!value.ok()) {
        return value.error();
    }
    into = std::move(value).value();
    return std::nullopt;
}

Status read_object(JsonReader& reader, Values& values) {
    bool seen[field_count] = {};
    for (bool first = true;; first = false) {
        Result<bool> next = reader.more('}', first);
        if (!next.ok()) {
            return next.error();
        }
        if (!next.value()) {
            break;
        }
        Result<std::string> key = reader.read_key();
        if (!key.ok()) {
            return key.error();
        }
        std::size_t index = 0;
        while (index < field_count && fields[index].name != key.value()) {
            ++index;
        }
        // A repeated unknown key gets through, since seen tracks only known fields; each copy is
        // skipped.
        if (index < field_count && seen[index]) {
            return reader.fault_here("duplicate field `" + key.value() + "`");
        }
        if (Status s = reader.read_colon()) {
            return s;
        }
        if (index == field_count) {
            if (Status s = reader.skip_value()) {
                return s;
            }
            continue;
        }
        seen[index] = true;
        if (Status s = read_field(reader, index, values[index])) {
            return s;
        }
    }
    // Nullable fields that never appeared stay empty.
    if (!seen[1]) {
        return reader.fault_here("missing field `action`");
    }
    return std::nullopt;
}

Status read_array(JsonReader& reader, Values& values) {
    for (std::size_t index = 0; index < array_length; ++index) {
        Result<bool> next = reader.more(']', index == 0);
        if (!next.ok()) {
            return next.error();
        }
        if (!next.value()) {
            // For example, ["a"] stops at index 1: "invalid length 1, expected struct
            // HelperRequest with 3 elements".
            return reader.fault_here("invalid length " + std::to_string(index) + ", expected " +
                                     std::string(type_name) + " with 3 elements");
        }
        if (Status s = read_field(reader, index, values[index])) {
            return s;
        }
    }
    Result<bool> next = reader.more(']', false);
    if (!next.ok()) {
        return next.error();
    }
    if (next.value()) {
        return reader.fault_ahead("trailing characters");
    }
    return std::nullopt;
}

}  // namespace

Result<HelperRequest> parse_helper_request(std::string_view line) {
    JsonReader reader(line);
    Values values;
    const std::optional<char> c = reader.peek();
    if (!c) {
        return reader.fault_ahead("EOF while parsing a value");
    }
    // A bare string, number or literal gets the reader's invalid-type error naming the struct.
    if (*c != '{' && *c != '[') {
        return reader.invalid_type(type_name);
    }
    if (Status s = reader.enter()) {
        return *s;
    }
    if (Status s = *c == '{' ? read_object(reader, values) : read_array(reader, values)) {
        return *s;
    }
    reader.leave();
    if (Status s = reader.end()) {
        return *s;
    }
    // values[1] holds a value here, since read_object demands action and read_array reads all
    // three; values[3] stays empty for the array form.
    return HelperRequest{std::move(values[0]), std::move(*values[1]), std::move(values[2]),
                         std::move(values[3])};
}

}  // namespace tolvex::helper
