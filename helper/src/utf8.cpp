/*
 * Decodes UTF-8 one character at a time with decode(), and builds validation, lossy repair and
 * whitespace trimming on top of it. Invalid input reports how many bytes to skip, so callers
 * always advance by at least one byte.
 */
#include "utf8.h"

#include <cstdint>

namespace tolvex::helper {
namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;  // bytes taken; for an invalid sequence, its maximal valid prefix
    bool valid;
};

// Decodes one character at the start of `bytes` (which is not empty). The ranges of the second
// byte rule out overlong forms, surrogates and code points above U+10FFFF.
Decoded decode(std::string_view bytes) {
    const auto b0 = static_cast<std::uint8_t>(bytes[0]);
    if (b0 < 0x80) {
        return {b0, 1, true};
    }
    std::size_t need = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    char32_t cp = 0;
    // Continuation bytes and the leads 0xC0, 0xC1 and 0xF5 to 0xFF fall to the final branch as one
    // invalid byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) {
            low = 0xA0;
        } else if (b0 == 0xED) {
            high = 0x9F;
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) {
            low = 0x90;
        } else if (b0 == 0xF4) {
            high = 0x8F;
        }
    } else {
        return {0, 1, false};
    }
    std::size_t i = 1;
    // Only the first continuation byte has the narrowed range; the rest reset to 0x80 to 0xBF. For
    // C3 A9, cp starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
    for (; i <= need; ++i) {
        if (i >= bytes.size()) {
            return {0, i, false};
        }
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < low || b > high) {
            // Returning i leaves the offending byte out of the invalid prefix: for E2 82 41 the
            // length is 2, so the 41 is decoded on its own next.
            return {0, i, false};
        }
        low = 0x80;
        high = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, i, true};
}

bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Length of the UTF-8 character that ends at `end` in valid text.
std::size_t last_char_length(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    // Steps back over bytes of the form 10xxxxxx to the lead byte of the last character.
    while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    return end - start;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const Decoded d = decode(bytes);
        if (!d.valid) {
            return false;
        }
        bytes.remove_prefix(d.length);
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const Decoded d = decode(bytes);
        if (d.valid) {
            out.append(bytes.substr(0, d.length));
        } else {
            // There is one replacement per invalid prefix, so the output may outgrow the reserved
            // size.
            out.append("\xEF\xBF\xBD");
        }
        bytes.remove_prefix(d.length);
    }
    return out;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    while (!text.empty()) {
        const Decoded d = decode(text);
        if (!d.valid || !is_unicode_whitespace(d.code_point)) {
            break;
        }
        text.remove_prefix(d.length);
    }
    while (!text.empty()) {
        const std::size_t n = last_char_length(text, text.size());
        const Decoded d = decode(text.substr(text.size() - n));
        // The length check stops at a tail that is not one whole character: for C3 A9 A9 the walk
        // back gives 3 bytes, but decode takes only 2.
        if (!d.valid || d.length != n || !is_unicode_whitespace(d.code_point)) {
            break;
        }
        text.remove_suffix(n);
    }
    return text;
}

}  // namespace tolvex::helper
