#pragma once

#include <cstddef>
#include <string_view>

namespace tolvex {

// Walks a date pattern in ICU's syntax: each run of one ASCII letter is a field, handed to
// `field` with its letter and length; every other character, quoted text included ("''" being
// one quote), goes to `literal`. The build's pattern tool and the app's formatter read the
// table's patterns through this one walk, so what the tool lets in is what the app writes.
template <typename OnLiteral, typename OnField>
void walkDatePattern(std::u16string_view pattern, OnLiteral&& literal, OnField&& field) {
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const char16_t c = pattern[i];
        if (c == u'\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                literal(u'\'');
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
            continue;
        }
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (quoted || !letter) {
            literal(c);
            ++i;
            continue;
        }
        std::size_t count = 0;
        while (i < pattern.size() && pattern[i] == c) {
            ++count;
            ++i;
        }
        field(c, count);
    }
}

}  // namespace tolvex
