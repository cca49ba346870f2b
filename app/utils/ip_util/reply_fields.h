#pragma once

#include <optional>
#include <stdexcept>
#include <type_traits>

#include <QString>

#include "common/json.h"

namespace tolvex {

// A reply of a geolocation source that has a value of the wrong JSON type under one of its keys.
class ReplyTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reading and writing of the geolocation replies, whose fields are all optional: a missing key
// or null gives an absent field, any other JSON type than the field's fails the whole reply.
// A record lists its keys once, in order, in a static `fields(record, visit)`, which calls
// visit(key, field) for each; readReply and writeReply walk that list.
template <typename Record>
Record readReply(const Json& object);
template <typename Record>
Json writeReply(const Record& record);

namespace reply_fields {

void read(const Json& value, const char* key, std::optional<QString>& field);
void read(const Json& value, const char* key, std::optional<qint64>& field);  // truncated
void read(const Json& value, const char* key, std::optional<double>& field);
void read(const Json& value, const char* key, std::optional<bool>& field);
void read(const Json& value, const char* key, std::optional<Json>& field);  // any value

Json write(const std::optional<QString>& field);
Json write(const std::optional<Json>& field);

template <typename Number>
requires std::is_arithmetic_v<Number> Json write(const std::optional<Number>& field) {
    return field ? Json(*field) : Json();
}

[[noreturn]] void failType(const char* key, const char* expected, const Json& value);
[[noreturn]] void failNotAnObject(const char* what);

// A reply embedded in another under `key`.
template <typename Record>
requires requires {
    Record::kName;
}
void read(const Json& value, const char* key, std::optional<Record>& field) {
    if (value.is_null()) {
        field.reset();
    } else if (value.is_object()) {
        field = readReply<Record>(value);
    } else {
        failType(key, "an object", value);
    }
}

template <typename Record>
requires requires {
    Record::kName;
}
Json write(const std::optional<Record>& field) {
    return field ? writeReply(*field) : Json();
}

}  // namespace reply_fields

template <typename Record>
Record readReply(const Json& object) {
    if (!object.is_object()) {
        reply_fields::failNotAnObject(Record::kName);
    }
    Record record;
    Record::fields(record, [&object](const char* key, auto& field) {
        const auto found = object.find(key);
        if (found != object.end()) {
            reply_fields::read(*found, key, field);
        }
    });
    return record;
}

template <typename Record>
Json writeReply(const Record& record) {
    Json object = Json::object();
    Record::fields(record, [&object](const char* key, const auto& field) {
        object[key] = reply_fields::write(field);
    });
    return object;
}

}  // namespace tolvex
