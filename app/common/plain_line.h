#pragma once

#include <QChar>
#include <QStringView>

namespace tolvex {

// A character that ends a line or is not shown: the C0 and C1 controls, DEL, and the Unicode
// line and paragraph separators.
constexpr bool isControlOrLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

constexpr bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

constexpr bool isAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// A text that stays on one line and is at most `maxLength` UTF-16 units long.
bool isPlainLine(QStringView text, qsizetype maxLength);

}  // namespace tolvex
