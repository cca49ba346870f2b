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
    bool tooManyValues = false;
};

// The first place where the text opens more than kMaxJsonDepth levels or begins its value
// number `maxValues` + 1, in one pass and without building anything. Every array, object,
// string (keys too), number, true, false and null is a value: each costs the parser an item
// to build, which the size of the text alone does not bound (`[],` is three bytes and some
// sixty in memory). Text that is not JSON may miscount, but the parser refuses such text
// anyway; for JSON the counts are exact.
template <typename Char>
std::optional<Breach> firstBreach(std::basic_string_view<Char> text, std::size_t maxValues) {
    std::size_t depth = 0;
    std::size_t values = 0;
    std::size_t byte = 0;
    bool inString = false;
    bool escaped = false;
    // The last character outside strings that was not white space; a scalar begins where it
    // is a bracket that opens, a comma or a colon, or where there is none yet.
    char16_t previous = u'[';
    const auto countValue = [&]() -> std::optional<Breach> {
        if (++values > maxValues) {
            return Breach{byte, "more than " + std::to_string(maxValues) + " values", true};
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
                              "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
            }
            if (auto breach = countValue()) {
                return breach;
            }
        } else if (c == Char(']') || c == Char('}')) {
            if (depth > 0) {
                --depth;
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
Json read(std::basic_string_view<Char> text, std::size_t maxValues) {
    if (std::optional<Breach> breach = firstBreach(text, maxValues)) {
        throw JsonReadError(breach->byte, std::move(breach->reason), breach->tooManyValues);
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

}  // namespace

JsonReadError::JsonReadError(std::size_t byte, std::string reason, bool tooManyValues)
    : std::runtime_error("not valid JSON at byte " + std::to_string(byte) + ": " + reason),
      _byte(byte),
      _reason(std::move(reason)),
      _tooManyValues(tooManyValues) {}

Json readJson(std::string_view utf8, std::size_t maxValues) {
    return read(utf8, maxValues);
}

Json readJson(const QString& text, std::size_t maxValues) {
    return read(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                    static_cast<std::size_t>(text.size())),
                maxValues);
}

}  // namespace tolvex
