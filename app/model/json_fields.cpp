/*
 * Carries out the conversions that the record tables rely on. It names JSON types for error texts,
 * finds non-null fields, and reads text, whole and real numbers and flags, throwing JsonTypeError
 * on a mismatch. It also builds JSON values for writers, moves strings between UTF-8 and QString,
 * and produces compact or indented text. Whole numbers pass through fittingWholeNumber, which
 * accepts all three JSON number kinds only when they fit qint64. indentedText measures the white
 * space an indented dump would add before writing it, so a deeply nested value is refused instead
 * of grown.
 */
#include "model/json_fields.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tolvex::json {
namespace {

// Doubles in [-2^63, 2^63) cut toward zero fit a 64-bit integer; NaN fits nowhere.
constexpr double kInt64Bound = 9223372036854775808.0;

JsonTypeError wrongType(const char* expected, const Json& value) {
    // The empty path is filled in later by under() and at() as the error passes up through
    // readInto and listOf.
    return JsonTypeError({}, expected, typeName(value));
}

// What dump(2) adds to the compact text of `value`, `depth` levels down: a line break and the
// indentation before each member and before the closing bracket of a container that is not
// empty, and a blank after each colon. Recurses once per level, as writing does.
std::size_t indentationOf(const Json& value, std::size_t depth) {
    if (!value.is_structured() || value.empty()) {
        return 0;
    }
    // For a non-empty container this counts the break and indent before its closing bracket, plus
    // one blank per key of an object. For {"a":1} at depth 0 that is 1 + 0 + 1; the member then
    // adds 1 + 2, a total of 5, which is 12 characters against 7.
    std::size_t added = 1 + 2 * depth + (value.is_object() ? value.size() : 0);
    for (const Json& member : value) {
        // Each member costs a line break and two blanks per level of its own depth.
        added += 1 + 2 * (depth + 1) + indentationOf(member, depth + 1);
    }
    return added;
}

}  // namespace

std::string typeName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object:
            return "an object";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::null:
            return "null";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "a number";
        default:
            return "binary data";
    }
}

void requireObject(const Json& value) {
    if (!value.is_object()) {
        throw wrongType("an object", value);
    }
}

const Json* field(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    // A null reads as absent, so an optional field becomes empty and a plain field keeps its start
    // value.
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

QString textOf(const Json& value) {
    if (!value.is_string()) {
        throw wrongType("a string", value);
    }
    return fromUtf8(value.get_ref<const std::string&>());
}

std::optional<qint64> fittingWholeNumber(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer:
            return value.get<qint64>();
        case Json::value_t::number_unsigned: {
            const auto number = value.get<std::uint64_t>();
            // Values above 2^63 - 1 do not fit a qint64 and give nothing.
            if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
                return std::nullopt;
            }
            return static_cast<qint64>(number);
        }
        case Json::value_t::number_float: {
            const double number = value.get<double>();
            // The negated test also rejects NaN, which fails every comparison. 2^63 itself is
            // excluded as one past the largest qint64. The cast cuts toward zero, so -2.9 gives
            // -2.
            if (!(number >= -kInt64Bound && number < kInt64Bound)) {
                return std::nullopt;
            }
            return static_cast<qint64>(number);
        }
        default:
            return std::nullopt;
    }
}

qint64 wholeNumberOf(const Json& value) {
    if (!value.is_number()) {
        throw wrongType("a number", value);
    }
    const auto number = fittingWholeNumber(value);
    if (!number) {
        // Reached for numbers beyond 64 bits, such as 1e20; the error quotes the number as dumped.
        throw JsonTypeError({}, "a whole number within 64 bits", "the number " + value.dump());
    }
    return *number;
}

double realNumberOf(const Json& value) {
    if (!value.is_number()) {
        throw wrongType("a number", value);
    }
    // Integers come back as doubles, so one above 2^53 may lose precision.
    return value.get<double>();
}

bool flagOf(const Json& value) {
    if (!value.is_boolean()) {
        throw wrongType("true or false", value);
    }
    return value.get<bool>();
}

Json value(const QString& text) {
    return toUtf8(text);
}

Json value(qint64 number) {
    // Cast to the library's signed integer type, so the value is stored as an integer and not as a
    // real.
    return Json(static_cast<Json::number_integer_t>(number));
}

Json value(double number) {
    return Json(number);
}

Json value(bool flag) {
    return Json(flag);
}

Json value(const Json& any) {
    return any;
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toUtf8(const QString& text) {
    // toStdString encodes the text as UTF-8, the reverse of fromUtf8.
    return text.toStdString();
}

QString compactText(const Json& value) {
    return fromUtf8(value.dump());
}

QString indentedText(const Json& value) {
    // The white space is counted before dump(2) runs, so an oversized value fails without its
    // indented text ever being built.
    const std::size_t added = indentationOf(value, 0);
    if (added > kMaxIndentationBytes) {
        // The limit is stated in whole MiB, which 32 MiB divides into exactly.
        throw std::length_error("indenting it would add " + std::to_string(added) +
                                " bytes of white space, more than the " +
                                std::to_string(kMaxIndentationBytes / (1024 * 1024)) +
                                " MiB allowed");
    }
    return fromUtf8(value.dump(2));
}

QString textForm(const Json& value) {
    // A string comes back without the quotes and escapes that its JSON form would add.
    return value.is_string() ? fromUtf8(value.get_ref<const std::string&>()) : compactText(value);
}

}  // namespace tolvex::json
