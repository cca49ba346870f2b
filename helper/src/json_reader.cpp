/*
 * Checks and reads JSON text with one cursor over a borrowed string_view, so every fault can name
 * the line and column where reading stopped. peek skips white space and take consumes one byte;
 * the scan_* helpers then consume strings, escapes, numbers and literals. skip_value goes through
 * a whole value, and containers go through enter, more, read_key, read_colon and leave, which also
 * tracks nesting depth. When given an output string, strings are decoded into it; when given null,
 * they are only checked. Faults are returned as values and never thrown, so a caller stops at the
 * first one, and the reader's position is left wherever that fault was found.
 */
#include "json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tolvex::helper {
namespace {

// Only the four RFC 8259 white-space bytes; a form feed or vertical tab stops peek and ends up as
// an "expected value" fault.
bool is_json_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Encodes `cp` as one to four UTF-8 bytes, chosen by its range; for example 0xE9 is below 0x800,
// which gives 0xC3 (0xC0 | 3) and then 0xA9 (0x80 | 0x29).
void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The string as a quoted literal with its control characters escaped, for fault texts.
std::string quotedLiteral(std::string_view s) {
    std::string out = "\"";
    for (const char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned char>(c));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

}  // namespace

Status JsonReader::check_document(std::string_view text) {
    JsonReader reader(text);
    if (Status s = reader.skip_value()) {
        return s;
    }
    return reader.end();
}

// Moves `_pos` past white space even when nothing follows, so after a peek `_pos` is on the
// returned byte, and take consumes exactly that byte.
std::optional<char> JsonReader::peek() {
    while (_pos < _text.size() && is_json_blank(_text[_pos])) {
        ++_pos;
    }
    if (_pos == _text.size()) {
        return std::nullopt;
    }
    return _text[_pos];
}

// Scans from the start of the text up to `index` on each call. The column is `index - line_start`,
// so fault_here gives the 1-based column of the last byte read.
Error JsonReader::fault_at(std::size_t index, std::string_view description) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        if (_text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return Error{std::string(description) + " at line " + std::to_string(line) + " column " +
                 std::to_string(index - line_start)};
}

Error JsonReader::fault_ahead(std::string_view description) const {
    return fault_at(std::min(_text.size(), _pos + 1), description);
}

Error JsonReader::fault_here(std::string_view description) const {
    return fault_at(_pos, description);
}

// `_depth_left` starts at 128, so the 128th open container reaches 0 and fails before its bracket
// is taken, while 127 levels of nesting pass.
Status JsonReader::enter() {
    if (--_depth_left == 0) {
        return fault_ahead("recursion limit exceeded");
    }
    take();
    return std::nullopt;
}

// When `first` is set, an immediate close byte accepts an empty container; otherwise a comma has
// to separate members and must not be followed by the close byte. After a comma, end of input in
// an array is reported as a missing value.
Result<bool> JsonReader::more(char close, bool first) {
    const char* eof = close == ']' ? "EOF while parsing a list" : "EOF while parsing an object";
    std::optional<char> c = peek();
    if (!c) {
        return fault_ahead(eof);
    }
    if (*c == close) {
        take();
        return false;
    }
    if (first) {
        return true;
    }
    if (*c != ',') {
        return fault_ahead(close == ']' ? "expected `,` or `]`" : "expected `,` or `}`");
    }
    take();
    c = peek();
    if (!c) {
        return fault_ahead(close == ']' ? "EOF while parsing a value" : eof);
    }
    if (*c == close) {
        return fault_ahead("trailing comma");
    }
    return true;
}

// The key is decoded with its escapes, so callers compare decoded text.
Result<std::string> JsonReader::read_key() {
    const std::optional<char> c = peek();
    if (!c) {
        return fault_ahead("EOF while parsing an object");
    }
    if (*c != '"') {
        return fault_ahead("key must be a string");
    }
    std::string key;
    if (Status s = scan_string(&key)) {
        return *s;
    }
    return key;
}

Status JsonReader::read_colon() {
    const std::optional<char> c = peek();
    if (!c) {
        return fault_ahead("EOF while parsing an object");
    }
    if (*c != ':') {
        return fault_ahead("expected `:`");
    }
    take();
    return std::nullopt;
}

// Null is accepted only when `nullable`; otherwise invalid_type consumes the "null" and reports
// "invalid type: null, expected a string".
Result<std::optional<std::string>> JsonReader::read_string(bool nullable) {
    const std::optional<char> c = peek();
    if (!c) {
        return fault_ahead("EOF while parsing a value");
    }
    if (*c == '"') {
        std::string s;
        if (Status st = scan_string(&s)) {
            return *st;
        }
        return std::optional<std::string>(std::move(s));
    }
    if (*c == 'n' && nullable) {
        take();
        if (Status st = scan_literal("ull")) {
            return *st;
        }
        return std::optional<std::string>();
    }
    return invalid_type("a string");
}

// Scalars are consumed so that fault_here points just past them. For "[" and "{" nothing is taken,
// and a malformed scalar returns its own scanning fault instead.
Error JsonReader::invalid_type(std::string_view expected) {
    const std::optional<char> c = peek();
    if (!c) {
        return fault_ahead("EOF while parsing a value");
    }
    std::string found;
    switch (*c) {
        case 'n':
        case 't':
        case 'f': {
            // The first letter has already been peeked, so take consumes it and scan_literal
            // checks the rest of the word.
            const std::string_view word = *c == 'n' ? "null" : *c == 't' ? "true" : "false";
            take();
            if (Status s = scan_literal(word.substr(1))) {
                return *s;
            }
            found = *c == 'n' ? "null" : "boolean `" + std::string(word) + "`";
            break;
        }
        case '"': {
            std::string s;
            if (Status st = scan_string(&s)) {
                return *st;
            }
            found = "string " + quotedLiteral(s);
            break;
        }
        case '[':
            found = "sequence";
            break;
        case '{':
            found = "map";
            break;
        default: {
            if (*c != '-' && !is_digit(*c)) {
                return fault_ahead("expected value");
            }
            Result<std::string_view> number = scan_number();
            if (!number.ok()) {
                return number.error();
            }
            Result<std::string> described = describe_number(number.value());
            if (!described.ok()) {
                return described.error();
            }
            found = described.value();
        }
    }
    return fault_here("invalid type: " + found + ", expected " + std::string(expected));
}

// Numbers without ".", "e" or "E" that fit int64 (negative) or uint64 (otherwise) are described
// exactly, for example "-5" as integer `-5`. Anything else goes through a double: "1e2" becomes
// 100, printed "100", and gets ".0" appended, giving floating point `100.0`. "1e-400" underflows
// to floating point `0.0`, while "1e400" is infinite and fails.
Result<std::string> JsonReader::describe_number(std::string_view number) {
    const char* first = number.data();
    const char* last = first + number.size();
    if (number.find_first_of(".eE") == std::string_view::npos) {
        if (number[0] == '-') {
            std::int64_t v = 0;
            if (std::from_chars(first, last, v).ec == std::errc()) {
                return "integer `" + std::to_string(v) + "`";
            }
        } else {
            std::uint64_t v = 0;
            if (std::from_chars(first, last, v).ec == std::errc()) {
                return "integer `" + std::to_string(v) + "`";
            }
        }
    }
    // strtod tells overflow (infinity) from underflow (zero), which from_chars does not.
    const double d = std::strtod(std::string(number).c_str(), nullptr);
    if (std::isinf(d)) {
        return fault_here("number out of range");
    }
    char buf[64];
    const auto printed = std::to_chars(buf, buf + sizeof buf, d);
    std::string text(buf, printed.ptr);
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return "floating point `" + text + "`";
}

// `_pos` advances before the comparison, so a mismatch such as in "nulx" is reported just past the
// wrong byte, at column 4.
Status JsonReader::scan_literal(std::string_view rest) {
    for (const char expected : rest) {
        if (_pos == _text.size()) {
            return fault_here("EOF while parsing a value");
        }
        if (_text[_pos++] != expected) {
            return fault_here("expected ident");
        }
    }
    return std::nullopt;
}

// Follows the RFC grammar: an optional minus, either a single 0 or digits without a leading zero,
// a fraction with at least one digit and an exponent with at least one digit. `at` returns '\0'
// past the end, which fails every digit test, so no separate bounds checks are needed. The
// returned view points into `_text`.
Result<std::string_view> JsonReader::scan_number() {
    const std::size_t start = _pos;
    auto at = [this](std::size_t i) { return i < _text.size() ? _text[i] : '\0'; };
    if (at(_pos) == '-') {
        ++_pos;
    }
    if (at(_pos) == '0') {
        ++_pos;
        if (is_digit(at(_pos))) {
            return fault_ahead("invalid number");
        }
    } else if (is_digit(at(_pos))) {
        while (is_digit(at(_pos))) {
            ++_pos;
        }
    } else {
        return fault_ahead("invalid number");
    }
    if (at(_pos) == '.') {
        ++_pos;
        if (!is_digit(at(_pos))) {
            return fault_ahead("invalid number");
        }
        while (is_digit(at(_pos))) {
            ++_pos;
        }
    }
    if (at(_pos) == 'e' || at(_pos) == 'E') {
        ++_pos;
        if (at(_pos) == '+' || at(_pos) == '-') {
            ++_pos;
        }
        if (!is_digit(at(_pos))) {
            return fault_ahead("invalid number");
        }
        while (is_digit(at(_pos))) {
            ++_pos;
        }
    }
    return _text.substr(start, _pos - start);
}

// Copies each run of plain bytes with one append, stopping at a quote, a backslash or a raw byte
// below 0x20. Bytes of 0x80 and above pass through as they are.
Status JsonReader::scan_string(std::string* out) {
    take();  // the opening quotation mark
    for (;;) {
        const std::size_t run_start = _pos;
        while (_pos < _text.size()) {
            const auto c = static_cast<unsigned char>(_text[_pos]);
            if (c == '"' || c == '\\' || c < 0x20) {
                break;
            }
            ++_pos;
        }
        if (out != nullptr) {
            out->append(_text.substr(run_start, _pos - run_start));
        }
        if (_pos == _text.size()) {
            return fault_here("EOF while parsing a string");
        }
        const char c = _text[_pos++];
        if (c == '"') {
            return std::nullopt;
        }
        if (c != '\\') {
            return fault_here("control character (\\u0000-\\u001F) found while parsing a string");
        }
        if (Status s = scan_escape(out)) {
            return s;
        }
    }
}

Status JsonReader::scan_escape(std::string* out) {
    if (_pos == _text.size()) {
        return fault_here("EOF while parsing a string");
    }
    const char c = _text[_pos++];
    char simple = 0;
    switch (c) {
        case '"':
            simple = '"';
            break;
        case '\\':
            simple = '\\';
            break;
        case '/':
            simple = '/';
            break;
        case 'b':
            simple = '\b';
            break;
        case 'f':
            simple = '\f';
            break;
        case 'n':
            simple = '\n';
            break;
        case 'r':
            simple = '\r';
            break;
        case 't':
            simple = '\t';
            break;
        case 'u':
            break;
        default:
            return fault_here("invalid escape");
    }
    if (simple != 0) {
        if (out != nullptr) {
            *out += simple;
        }
        return std::nullopt;
    }
    Result<unsigned> first = scan_hex4();
    if (!first.ok()) {
        return first.error();
    }
    unsigned cp = first.value();
    // A low surrogate may not come first; it is rejected with the message as written.
    if (cp >= 0xDC00 && cp <= 0xDFFF) {
        return fault_here("lone leading surrogate in hex escape");
    }
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (_text.substr(_pos, 2) != "\\u") {
            return fault_here("unexpected end of hex escape");
        }
        _pos += 2;
        Result<unsigned> second = scan_hex4();
        if (!second.ok()) {
            return second.error();
        }
        if (second.value() < 0xDC00 || second.value() > 0xDFFF) {
            return fault_here("lone leading surrogate in hex escape");
        }
        cp = 0x10000 + ((cp - 0xD800) << 10) + (second.value() - 0xDC00);
    }
    if (out != nullptr) {
        append_utf8(*out, cp);
    }
    return std::nullopt;
}

// Reads exactly four hex digits in either case, most significant first; "00e9" gives 0xE9.
Result<unsigned> JsonReader::scan_hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        if (_pos == _text.size()) {
            return fault_here("EOF while parsing a string");
        }
        const char c = _text[_pos++];
        unsigned digit = 0;
        if (is_digit(c)) {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return fault_here("invalid escape");
        }
        value = value * 16 + digit;
    }
    return value;
}

// Checks the value without keeping any decoded text, since scan_string receives null.
Status JsonReader::skip_value() {
    const std::optional<char> c = peek();
    if (!c) {
        return fault_ahead("EOF while parsing a value");
    }
    switch (*c) {
        case '"':
            return scan_string(nullptr);
        case 'n':
            take();
            return scan_literal("ull");
        case 't':
            take();
            return scan_literal("rue");
        case 'f':
            take();
            return scan_literal("alse");
        case '[':
            return skip_container(']');
        case '{':
            return skip_container('}');
        default:
            if (*c == '-' || is_digit(*c)) {
                Result<std::string_view> number = scan_number();
                return number.ok() ? Status() : Status(number.error());
            }
            return fault_ahead("expected value");
    }
}

// Keys in objects are decoded and then dropped, so repeated keys pass here. leave is reached only
// when the whole container has been read.
Status JsonReader::skip_container(char close) {
    if (Status s = enter()) {
        return s;
    }
    for (bool first = true;; first = false) {
        Result<bool> next = more(close, first);
        if (!next.ok()) {
            return next.error();
        }
        if (!next.value()) {
            break;
        }
        if (close == '}') {
            Result<std::string> key = read_key();
            if (!key.ok()) {
                return key.error();
            }
            if (Status s = read_colon()) {
                return s;
            }
        }
        if (Status s = skip_value()) {
            return s;
        }
    }
    leave();
    return std::nullopt;
}

// Only white space may remain after the value; the fault points at the first byte that is left.
Status JsonReader::end() {
    if (peek()) {
        return fault_ahead("trailing characters");
    }
    return std::nullopt;
}

}  // namespace tolvex::helper
