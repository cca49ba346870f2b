#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <QString>

#include "common/json.h"
#include "model/json_type_error.h"

// The reading and writing rules every record follows, in one place. A record lists its fields
// once, in writer order, as a table of `field(...)` entries; `readRecord` and `writeRecord`
// walk that table, so a reader and its writer can never disagree on a key.
//
// Readers are strict: a value of another JSON type than the field takes throws JsonTypeError
// naming where it stood. An absent key and a JSON null read alike: an optional field becomes
// empty, any other field keeps the record's start value (or fails, when marked required).
// This is also the one place where JSON's UTF-8 strings become QString and back.
namespace tolvex::json {

// "a string", "an array", ...: how error texts name the type of `value`.
std::string typeName(const Json& value);

// Readers take an object; anything else is a type error of the whole value.
void requireObject(const Json& value);

// The value under `key` of an object, or nullptr when the key is absent or holds null.
const Json* field(const Json& object, std::string_view key);

// One present, non-null value read by a rule; a JsonTypeError (with an empty path) otherwise.
QString textOf(const Json& value);
// A number, a fraction cut off toward zero. A number outside the 64-bit range is a type error.
qint64 wholeNumberOf(const Json& value);
// The same, or nothing when `value` is not a number or does not fit.
std::optional<qint64> fittingWholeNumber(const Json& value);
double realNumberOf(const Json& value);
bool flagOf(const Json& value);

// A JSON array read element by element with `readElement`; an error names the index.
template <typename Read>
auto listOf(const Json& value, Read readElement) {
    using Element = std::invoke_result_t<Read, const Json&>;
    if (!value.is_array()) {
        throw JsonTypeError({}, "an array", typeName(value));
    }
    std::vector<Element> elements;
    elements.reserve(value.size());
    std::size_t index = 0;
    for (const Json& element : value) {
        try {
            elements.push_back(readElement(element));
        } catch (const JsonTypeError& e) {
            throw e.at(index);
        }
        ++index;
    }
    return elements;
}

template <typename T>
struct IsVector : std::false_type {};
template <typename E>
struct IsVector<std::vector<E>> : std::true_type {};

// A present value read by the rule of the field's type: text, whole number, real number, flag,
// any JSON taken unchanged, a list, or a record by its own reader.
template <typename T>
T readAs(const Json& value) {
    if constexpr (std::is_same_v<T, QString>) {
        return textOf(value);
    } else if constexpr (std::is_same_v<T, qint64>) {
        return wholeNumberOf(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return realNumberOf(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return flagOf(value);
    } else if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (IsVector<T>::value) {
        return listOf(value, &readAs<typename T::value_type>);
    } else {
        return T::fromJson(value);
    }
}

template <typename T>
struct Unwrapped {
    using type = T;
};
template <typename T>
struct Unwrapped<std::optional<T>> {
    using type = T;
};

// One entry of a record's field table.
template <typename R, typename T>
struct Field {
    std::string_view key;
    T R::*member;
    bool required = false;
    // A rule of the field's own, given the value or nullptr when absent or null.
    T (*readRule)(const Json* value) = nullptr;
};

template <typename R, typename T>
constexpr Field<R, T> field(std::string_view key, T R::*member) {
    return {key, member};
}
// Absent or null fails the reader.
template <typename R, typename T>
constexpr Field<R, T> requiredField(std::string_view key, T R::*member) {
    return {key, member, true};
}
template <typename R, typename T>
constexpr Field<R, T> ruledField(std::string_view key, T R::*member,
                                 T (*readRule)(const Json* value)) {
    return {key, member, false, readRule};
}

template <typename R, typename T>
void readInto(R& record, const Json& object, const Field<R, T>& entry) {
    const Json* value = field(object, entry.key);
    try {
        if (entry.readRule != nullptr) {
            record.*entry.member = entry.readRule(value);
        } else if (value != nullptr) {
            record.*entry.member = readAs<typename Unwrapped<T>::type>(*value);
        } else if (entry.required) {
            throw JsonTypeError({}, "a value", object.contains(entry.key) ? "null" : "no such key");
        } else if constexpr (!std::is_same_v<T, typename Unwrapped<T>::type>) {
            record.*entry.member = std::nullopt;
        }
    } catch (const JsonTypeError& e) {
        throw e.under(entry.key);
    }
}

// Reads every field of the table into a record that starts from its start values.
template <typename R, typename... T>
R readRecord(const Json& object, const std::tuple<Field<R, T>...>& fields) {
    requireObject(object);
    R record;
    std::apply([&](const auto&... entry) { (readInto(record, object, entry), ...); }, fields);
    return record;
}

// readInto, except that a field that cannot be read keeps its value and its error goes to
// `unreadable`.
template <typename R, typename T>
void readIntoOrKeep(R& record, const Json& object, const Field<R, T>& entry,
                    std::vector<JsonTypeError>& unreadable) {
    try {
        readInto(record, object, entry);
    } catch (const JsonTypeError& e) {
        unreadable.push_back(e);
    }
}

// Reads each field of the table on its own: a field that cannot be read keeps its start value
// and its error goes to `unreadable`, where readRecord fails as a whole.
template <typename R, typename... T>
R readRecordByField(const Json& object, const std::tuple<Field<R, T>...>& fields,
                    std::vector<JsonTypeError>& unreadable) {
    requireObject(object);
    R record;
    std::apply([&](const auto&... entry) { (readIntoOrKeep(record, object, entry, unreadable), ...); },
               fields);
    return record;
}

// Writers: every field becomes a JSON value, an empty one null. Reals stay reals (0 is 0.0).
Json value(const QString& text);
Json value(qint64 number);
Json value(double number);
Json value(bool flag);
Json value(const Json& any);

template <typename R>
requires requires(const R& record) {
    record.toJson();
}
Json value(const R& record) {
    return record.toJson();
}
template <typename T>
Json value(const std::vector<T>& elements) {
    Json array = Json::array();
    for (const T& element : elements) {
        array.push_back(value(element));
    }
    return array;
}
template <typename T>
Json value(const std::optional<T>& maybe) {
    return maybe ? value(*maybe) : Json();
}

// Every field of the table, in table order, every key present.
template <typename R, typename... T>
Json writeRecord(const R& record, const std::tuple<Field<R, T>...>& fields) {
    Json object = Json::object();
    std::apply(
        [&](const auto&... entry) {
            (object.emplace(std::string(entry.key), value(record.*entry.member)), ...);
        },
        fields);
    return object;
}

// UTF-8 text to and from the app's strings.
QString fromUtf8(const std::string& text);
std::string toUtf8(const QString& text);

// JSON text without white space between tokens, keys in the object's order.
QString compactText(const Json& value);
// What indentation may add to a value's compact text. Each line of an indented value carries
// its depth in blanks, so a small text nested deeply would otherwise grow by a square: 40 KB
// into 800 million characters.
inline constexpr std::size_t kMaxIndentationBytes = 32 * 1024 * 1024;
// The same indented by two blanks per level, one member or element per line. Throws
// std::length_error, before writing anything, when the indentation would add more than
// kMaxIndentationBytes.
QString indentedText(const Json& value);
// A text as it is, any other value as its compact JSON text (whole numbers in plain decimal).
QString textForm(const Json& value);

}  // namespace tolvex::json
