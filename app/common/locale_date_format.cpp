#include "common/locale_date_format.h"

#include <memory>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace tolvex {
namespace {

struct Formatter {
    QString localeName;
    std::unique_ptr<icu::SimpleDateFormat> format;
};

std::unique_ptr<icu::SimpleDateFormat> buildFormat(const QString& localeName) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(localeName.toLatin1().constData());
    locale.setKeywordValue("calendar", "gregorian", status);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"yMd"), status);
    pattern += u' ';
    pattern += generator->getBestPattern(icu::UnicodeString(u"Hm"), status);
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    format->setTimeZone(*icu::TimeZone::getGMT());
    return format;
}

}  // namespace

QString LocaleDateFormat::numericDateAndTime(const QDateTime& time, const QString& localeName) {
    // Building a formatter loads locale data and the interface language rarely changes, so the
    // last one is kept; per thread, because ICU formatters are not thread-safe.
    thread_local Formatter cached;
    if (!cached.format || cached.localeName != localeName) {
        cached.format = buildFormat(localeName);
        cached.localeName = localeName;
    }
    if (!cached.format) {
        // Without locale data the date still reads unambiguously.
        return time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    // The formatter works in UTC, so handing it the wall-clock fields as if they were UTC
    // prints them unchanged; the time zone rules stay Qt's, as everywhere else in the app.
    const QDateTime wallClock(time.date(), time.time(), Qt::UTC);
    icu::UnicodeString text;
    cached.format->format(static_cast<UDate>(wallClock.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace tolvex
