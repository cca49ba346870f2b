/*
 * Parses decimal integers strictly into qint64, and maps digits of other scripts to ASCII.
 * parseDigits only checks that the text is all ASCII digits and then hands off to
 * parseDecimalInteger, which does the overflow-checked accumulation.
 */
#include "common/decimal_integer.h"

#include <algorithm>
#include <limits>

#include "common/plain_line.h"

namespace tolvex {

std::optional<qint64> parseDecimalInteger(QStringView text) {
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Accumulated as a negative number, whose range is one wider, so that the lowest value fits.
    constexpr qint64 kLowest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c.unicode() - u'0';
        // For example, with value -922337203685477580 and digit 8, the bound (kLowest+8)/10 equals
        // value, so the check passes and the step yields the lowest qint64. Digit 9 raises the
        // bound to -922337203685477579 and is refused.
        if (value < (kLowest + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        // Unsigned text "9223372036854775808" reaches the lowest value here, and that value has no
        // positive counterpart.
        if (value == kLowest) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

std::optional<qint64> parseDigits(QStringView text) {
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), isAsciiDigit)) {
        return std::nullopt;
    }
    return parseDecimalInteger(text);
}

QString withAsciiDigits(QStringView text) {
    QString ascii;
    ascii.reserve(text.size());
    for (const QChar c : text) {
        ascii.append(c.isDigit() ? QChar(u'0' + c.digitValue()) : c);
    }
    return ascii;
}

}  // namespace tolvex
