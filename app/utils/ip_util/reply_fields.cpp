/*
 * Converts single JSON values of the geolocation replies to and from optional fields. readAs gives
 * each reader the same rule: null gives an absent field, the right type gives the value, and any
 * other type gives a ReplyTypeError naming the key, the wanted type and the type found.
 */
#include "utils/ip_util/reply_fields.h"

#include <cmath>
#include <functional>
#include <limits>

namespace tolvex::reply_fields {

// Example: a string under "lat" read as a number throws "\"lat\" should be a number, not …",
// ending with the value's own type name.
void failType(const char* key, const char* expected, const Json& value) {
    throw ReplyTypeError(std::string("\"") + key + "\" should be " + expected + ", not " +
                         value.type_name());
}

namespace {

// Absent for null, `convert(value)` when `accepts(value)`, else a type error.
template <typename T, typename Accepts, typename Convert>
void readAs(const Json& value, const char* key, std::optional<T>& field, Accepts accepts,
            const char* expected, Convert convert) {
    if (value.is_null()) {
        field.reset();
    } else if (accepts(value)) {
        field = convert(value);
    } else {
        failType(key, expected, value);
    }
}

// Integers as they are; other numbers cut off toward zero, when the result fits.
qint64 truncated(const Json& value, const char* key) {
    // Signed integers come back unchanged; unsigned integers and fractions go through double and
    // std::trunc, so 42.9 gives 42 and -3.7 gives -3. The lower bound, -2^63, is exact in double
    // and accepted.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<qint64>();
    }
    const double number = std::trunc(value.get<double>());
    // Exclusive upper bound: 2^63 itself does not fit.
    if (number < double(std::numeric_limits<qint64>::min()) ||
        number >= double(std::numeric_limits<qint64>::max())) {
        failType(key, "a 64-bit integer", value);
    }
    return static_cast<qint64>(number);
}

}  // namespace

void read(const Json& value, const char* key, std::optional<QString>& field) {
    readAs(value, key, field, std::mem_fn(&Json::is_string), "a string",
           [](const Json& v) { return QString::fromStdString(v.get<std::string>()); });
}

void read(const Json& value, const char* key, std::optional<qint64>& field) {
    // Any JSON number is accepted for an integer field; truncated does the cutting and can still
    // throw when the result does not fit.
    readAs(value, key, field, std::mem_fn(&Json::is_number), "a number",
           [key](const Json& v) { return truncated(v, key); });
}

void read(const Json& value, const char* key, std::optional<double>& field) {
    readAs(value, key, field, std::mem_fn(&Json::is_number), "a number",
           [](const Json& v) { return v.get<double>(); });
}

void read(const Json& value, const char* key, std::optional<bool>& field) {
    readAs(value, key, field, std::mem_fn(&Json::is_boolean), "true or false",
           [](const Json& v) { return v.get<bool>(); });
}

void read(const Json& value, const char* key, std::optional<Json>& field) {
    // Every non-null value is taken as it is, so this reader never throws; null still gives an
    // absent field.
    readAs(
        value, key, field, [](const Json&) { return true; }, "any value",
        [](const Json& v) { return v; });
}

Json write(const std::optional<QString>& field) {
    return field ? Json(field->toStdString()) : Json();
}

Json write(const std::optional<Json>& field) {
    return field.value_or(Json());
}

void failNotAnObject(const char* what) {
    throw ReplyTypeError(std::string(what) + " should be a JSON object");
}

}  // namespace tolvex::reply_fields
