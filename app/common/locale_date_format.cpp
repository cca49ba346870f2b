#include "common/locale_date_format.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "common/date_pattern_walk.h"

namespace tolvex {
namespace {

struct DatePattern {
    std::string_view locale;
    std::string_view pattern;  // ICU's pattern syntax: fields y, M, d, H, m; '...' is literal
    std::string_view digits;   // the ten digits, 0 to 9
};

// One row per interface language and for the catalogue's name before any load, written
// while building from ICU's locale data (app/common/tools/date_patterns.cpp).
constexpr DatePattern kDatePatterns[] = {
#include "date_patterns.inc"
};

const DatePattern* patternOf(const QString& localeName) {
    const auto named = [](const QString& name) {
        return std::find_if(std::begin(kDatePatterns), std::end(kDatePatterns),
                            [&name](const DatePattern& row) {
                                return QLatin1StringView(row.locale.data(),
                                                         qsizetype(row.locale.size())) == name;
                            });
    };
    auto row = named(localeName);
    if (row == std::end(kDatePatterns)) {
        // A region the table lacks writes dates as its language does.
        row = named(localeName.section(u'_', 0, 0));
    }
    return row == std::end(kDatePatterns) ? nullptr : &*row;
}

// `value` with at least `width` digits, in the locale's digits.
QString number(int value, qsizetype width, const QList<uint>& digits) {
    const QString western = QString::number(value).rightJustified(width, u'0');
    QString written;
    for (const QChar c : western) {
        if (c < u'0' || c > u'9') {  // the sign of a year before the common era
            written += c;
            continue;
        }
        const auto digit = static_cast<char32_t>(digits.at(c.unicode() - u'0'));
        written += QString::fromUcs4(&digit, 1);
    }
    return written;
}

QString fieldText(QChar field, qsizetype count, const QDateTime& time, const QList<uint>& digits) {
    switch (field.unicode()) {
        case u'y':
            // "yy" is the year's last two digits; any other width is the whole year, padded.
            return count == 2 ? number(time.date().year() % 100, 2, digits)
                              : number(time.date().year(), count, digits);
        case u'M':
            return number(time.date().month(), count, digits);
        case u'd':
            return number(time.date().day(), count, digits);
        case u'H':
            return number(time.time().hour(), count, digits);
        default:  // 'm': the table holds no other field
            return number(time.time().minute(), count, digits);
    }
}

}  // namespace

QString LocaleDateFormat::numericDateAndTime(const QDateTime& time, const QString& localeName) {
    const DatePattern* row = patternOf(localeName);
    if (row == nullptr) {
        // Without the locale's patterns the date still reads unambiguously.
        return time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    const QString pattern = QString::fromUtf8(row->pattern.data(), qsizetype(row->pattern.size()));
    const QList<uint> digits =
        QString::fromUtf8(row->digits.data(), qsizetype(row->digits.size())).toUcs4();
    QString text;
    walkDatePattern(
        std::u16string_view(QStringView(pattern).utf16(), std::size_t(pattern.size())),
        [&text](char16_t c) { text += QChar(c); },
        [&](char16_t field, std::size_t count) {
            text += fieldText(QChar(field), qsizetype(count), time, digits);
        });
    return text;
}

}  // namespace tolvex
