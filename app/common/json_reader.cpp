#include "common/json_reader.h"

#include <optional>

namespace tolvex {
namespace {

// How many bytes a code unit stands for in UTF-8; the two halves of a surrogate pair make up
// the four bytes of their character between them.
constexpr std::size_t utf8Width(char) {
    return 1;
}
constexpr std::size_t utf8Width(char16_t unit) {
    if (unit < 0x80) {
        return 1;
    }
    if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF)) {
        return 2;
    }
    return 3;
}

bool isJsonWhiteSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Where a text breaks a bound of the reader, and which.
struct Breach {
    std::size_t byte;
    std::string reason;
    JsonReadError::Bound passed;
};

// The first place where the text opens more than kMaxJsonDepth levels, begins its value
// number `maxValues` + 1, or its entry number `maxEntries` + 1 of one array, in one pass and
// without building anything. Every array, object, string (keys too), number, true, false and
// null is a value: each costs the parser an item to build, which the size of the text alone
// does not bound (`[],` is three bytes and some sixty in memory); and each entry of a list
// becomes a record of the app's, which costs more again. Text that is not JSON may miscount,
// but the parser refuses such text anyway; for JSON the counts are exact. `depthAbove` is the
// levels the text lies inside, for a member read apart from its object.
template <typename Char>
std::optional<Breach> firstBreach(std::basic_string_view<Char> text, std::size_t maxValues,
                                  std::size_t maxEntries, std::size_t depthAbove) {
    constexpr std::size_t kObject = static_cast<std::size_t>(-1);
    std::size_t depth = depthAbove;
    std::size_t values = 0;
    std::size_t byte = 0;
    bool inString = false;
    bool escaped = false;
    const bool countEntries = maxEntries != kAnyNumberOfEntries;
    // Per open container, the entries of an array so far, or kObject.
    std::vector<std::size_t> entries;
    // The last character outside strings that was not white space; a scalar begins where it
    // is a bracket that opens, a comma or a colon, or where there is none yet.
    char16_t previous = u'[';
    const auto countValue = [&]() -> std::optional<Breach> {
        if (++values > maxValues) {
            return Breach{byte, "more than " + std::to_string(maxValues) + " values",
                          JsonReadError::Bound::size};
        }
        // A key is no entry; what follows a colon is a member's value.
        if (countEntries && !entries.empty() && entries.back() != kObject &&
            ++entries.back() > maxEntries) {
            return Breach{byte, "more than " + std::to_string(maxEntries) + " entries in one list",
                          JsonReadError::Bound::size};
        }
        return std::nullopt;
    };
    for (const Char c : text) {
        byte += utf8Width(c);
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == Char('\\')) {
                escaped = true;
            } else if (c == Char('"')) {
                inString = false;
                previous = u'"';
            }
            continue;
        }
        if (isJsonWhiteSpace(static_cast<char16_t>(c))) {
            continue;
        }
        if (c == Char('"')) {
            inString = true;
            if (auto breach = countValue()) {
                return breach;
            }
        } else if (c == Char('[') || c == Char('{')) {
            if (++depth > kMaxJsonDepth) {
                return Breach{byte,
                              "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels",
                              JsonReadError::Bound::depth};
            }
            if (auto breach = countValue()) {
                return breach;
            }
            if (countEntries) {
                entries.push_back(c == Char('[') ? 0 : kObject);
            }
        } else if (c == Char(']') || c == Char('}')) {
            if (depth > depthAbove) {
                --depth;
            }
            if (!entries.empty()) {
                entries.pop_back();
            }
        } else if (c != Char(',') && c != Char(':') &&
                   (previous == u'[' || previous == u'{' || previous == u',' || previous == u':')) {
            if (auto breach = countValue()) {
                return breach;
            }
        }
        previous = static_cast<char16_t>(c);
    }
    return std::nullopt;
}

// nlohmann's message without its position (ours is the byte) and without the token the lexer
// had read when it gave up, which is a piece of the text itself.
std::string reasonOf(const Json::parse_error& error) {
    std::string_view text = error.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 5: syntax error ..."
    if (const std::size_t start = text.find(": "); start != std::string_view::npos) {
        text.remove_prefix(start + 2);
    }
    if (const std::size_t quoted = text.find("; last read: "); quoted != std::string_view::npos) {
        text = text.substr(0, quoted);
    }
    return std::string(text);
}

// Accepts everything and remembers where the parser gave up: nlohmann reports a number beyond
// a double's range with the number's text but not with its place.
class StopFinder final : public nlohmann::json_sax<Json> {
public:
    std::size_t stop = 0;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&, const Json::exception&) override {
        stop = position;
        return false;
    }
};

template <typename Char>
Json read(std::basic_string_view<Char> text, std::size_t maxValues, std::size_t maxEntries,
          std::size_t depthAbove = 0) {
    if (std::optional<Breach> breach = firstBreach(text, maxValues, maxEntries, depthAbove)) {
        throw JsonReadError(breach->byte, std::move(breach->reason), breach->passed);
    }
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        throw JsonReadError(e.byte, reasonOf(e));
    } catch (const Json::out_of_range&) {
        StopFinder finder;
        Json::sax_parse(text.begin(), text.end(), &finder);
        throw JsonReadError(finder.stop, "a number beyond the range of a double");
    }
}

std::u16string_view utf16Of(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// Walks the members of an object's text, finding where each value ends without reading it.
class MemberScanner {
public:
    explicit MemberScanner(std::u16string_view text) : _text(text) {}

    std::size_t skipWhiteSpace(std::size_t at) const {
        while (at < _text.size() && isJsonWhiteSpace(_text[at])) {
            ++at;
        }
        return at;
    }

    // The end of the string whose opening quote is at `open`: past its closing quote, or the
    // end of a text cut off inside it.
    std::size_t stringEnd(std::size_t open) const {
        for (std::size_t at = open + 1; at < _text.size(); ++at) {
            if (_text[at] == u'\\') {
                ++at;
            } else if (_text[at] == u'"') {
                return at + 1;
            }
        }
        return _text.size();
    }

    // Where the value that begins at `at` ends: at the comma or closing brace of its object,
    // or at the end of a text cut off inside it.
    std::size_t valueEnd(std::size_t at) const {
        std::size_t depth = 0;
        while (at < _text.size()) {
            const char16_t c = _text[at];
            if (c == u'"') {
                at = stringEnd(at);
                continue;
            }
            if (c == u'[' || c == u'{') {
                ++depth;
            } else if (c == u']' || c == u'}') {
                if (depth == 0) {
                    return at;
                }
                --depth;
            } else if (c == u',' && depth == 0) {
                return at;
            }
            ++at;
        }
        return at;
    }

    // The UTF-8 length of the text before `at`; `at` never goes back between calls.
    std::size_t bytesBefore(std::size_t at) {
        for (; _counted < at; ++_counted) {
            _bytes += utf8Width(_text[_counted]);
        }
        return _bytes;
    }

    std::u16string_view text() const { return _text; }

private:
    std::u16string_view _text;
    std::size_t _counted = 0;
    std::size_t _bytes = 0;
};

JsonReadError movedBy(const JsonReadError& error, std::size_t bytes) {
    return JsonReadError(error.byte() + bytes, error.reason(), error.passed());
}

}  // namespace

JsonReadError::JsonReadError(std::size_t byte, std::string reason, Bound passed)
    : std::runtime_error((passed == Bound::size ? "more JSON than its reader takes at byte "
                                                : "not valid JSON at byte ") +
                         std::to_string(byte) + ": " + reason),
      _byte(byte),
      _reason(std::move(reason)),
      _passed(passed) {}

Json readJson(std::string_view utf8, std::size_t maxValues, std::size_t maxEntries) {
    return read(utf8, maxValues, maxEntries);
}

Json readJson(const QString& text, std::size_t maxValues, std::size_t maxEntries) {
    return read(utf16Of(text), maxValues, maxEntries);
}

std::optional<std::vector<JsonMember>> readJsonMembers(const QString& text,
                                                       std::size_t maxValuesEach) {
    MemberScanner scan(utf16Of(text));
    const std::u16string_view view = scan.text();
    std::size_t at = scan.skipWhiteSpace(0);
    if (at >= view.size() || view[at] != u'{') {
        return std::nullopt;
    }
    std::vector<JsonMember> members;
    // What follows a break is one last member without a key.
    const auto broken = [&](std::size_t where, std::string reason) {
        JsonMember rest;
        rest.error = JsonReadError(scan.bytesBefore(where) + 1, std::move(reason));
        rest.textStart = static_cast<qsizetype>(where);
        rest.textLength = static_cast<qsizetype>(view.size() - where);
        members.push_back(std::move(rest));
    };
    for (at = scan.skipWhiteSpace(at + 1); at < view.size(); at = scan.skipWhiteSpace(at + 1)) {
        if (view[at] == u'}') {
            break;
        }
        const std::size_t keyEnd = view[at] == u'"' ? scan.stringEnd(at) : at;
        const std::size_t colon = scan.skipWhiteSpace(keyEnd);
        std::optional<Json> key;
        if (keyEnd > at && colon < view.size() && view[colon] == u':') {
            try {
                key = read(view.substr(at, keyEnd - at), 1, kAnyNumberOfEntries);
            } catch (const JsonReadError&) {
            }
        }
        if (!key || !key->is_string()) {
            broken(at, "no member's name where one begins");
            break;
        }
        JsonMember member;
        member.key = key->get<std::string>();
        const std::size_t value = scan.skipWhiteSpace(colon + 1);
        const std::size_t end = scan.valueEnd(value);
        member.textStart = static_cast<qsizetype>(value);
        member.textLength = static_cast<qsizetype>(end - value);
        try {
            member.value = read(view.substr(value, end - value), maxValuesEach,
                                kAnyNumberOfEntries, 1);
        } catch (const JsonReadError& e) {
            member.error = movedBy(e, scan.bytesBefore(value));
        }
        members.push_back(std::move(member));
        at = end;
        if (at >= view.size() || view[at] == u'}') {
            break;
        }
    }
    return members;
}

}  // namespace tolvex
