#include "common/locale_date_format.h"

#include <memory>

#include <gtest/gtest.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "common/localized_texts.h"
#include "generated/l10n.h"
#include "support/qt_printers.h"

namespace tolvex {
namespace {

// What ICU itself writes for the wall-clock fields of `time` in `localeName`: the patterns of
// the skeletons yMd and Hm, joined by a blank, in the Gregorian calendar.
QString icuText(const QDateTime& time, const QString& localeName) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(localeName.toLatin1().constData());
    locale.setKeywordValue("calendar", "gregorian", status);
    const std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"yMd"), status);
    pattern += u' ';
    pattern += generator->getBestPattern(icu::UnicodeString(u"Hm"), status);
    icu::SimpleDateFormat format(pattern, locale, status);
    format.setTimeZone(*icu::TimeZone::getGMT());
    EXPECT_FALSE(U_FAILURE(status)) << u_errorName(status);
    icu::UnicodeString text;
    format.format(
        static_cast<UDate>(QDateTime(time.date(), time.time(), Qt::UTC).toMSecsSinceEpoch()),
        text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The app writes dates from a table made while building; each language it speaks must read
// exactly as ICU writes it, padding, digits, marks and order included.
TEST(LocaleDateFormatTest, EveryInterfaceLanguageWritesDatesAsIcuDoes) {
    QStringList locales{LocalizedTexts::kInitialLocale};
    for (const AppLocale& locale : AppLocalizationDelegate::supportedLocales()) {
        locales << locale.languageCode();
    }
    ASSERT_EQ(locales.size(), 17);
    const QDateTime times[] = {
        QDateTime(QDate(2025, 3, 7), QTime(14, 5)),
        QDateTime(QDate(1999, 12, 31), QTime(23, 59)),
        QDateTime(QDate(2030, 10, 1), QTime(0, 0)),
        QDateTime(QDate(2005, 1, 2), QTime(3, 4)),
    };
    for (const QString& locale : locales) {
        for (const QDateTime& time : times) {
            SCOPED_TRACE(locale.toStdString() + " " + time.toString(Qt::ISODate).toStdString());
            EXPECT_EQ(LocaleDateFormat::numericDateAndTime(time, locale), icuText(time, locale));
        }
    }
}

TEST(LocaleDateFormatTest, ALocaleOutsideTheTableWritesAsItsLanguageOrPlainly) {
    const QDateTime time(QDate(2025, 3, 7), QTime(14, 5));
    EXPECT_EQ(LocaleDateFormat::numericDateAndTime(time, QStringLiteral("de_AT")),
              LocaleDateFormat::numericDateAndTime(time, QStringLiteral("de")));
    EXPECT_EQ(LocaleDateFormat::numericDateAndTime(time, QStringLiteral("xx")),
              QStringLiteral("2025-03-07 14:05"));
    EXPECT_EQ(LocaleDateFormat::numericDateAndTime(time, QString()),
              QStringLiteral("2025-03-07 14:05"));
}

}  // namespace
}  // namespace tolvex
