/*
 * Tests normalizeAreaCode, lookupCountry and resolveCountryName against the table that countryRows
 * returns. Codes match in either case, and "uk" is taken as "GB". "auto", empty, absent and
 * unlisted codes find no row. A name is looked up by language, and English is used when the
 * language has none. Lookups return the address of the table's own row, so two spellings can be
 * compared by pointer.
 */
#include "utils/country_display.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

using Text = std::optional<QString>;

// Failure messages need a printable form for absent texts as well as present ones.
std::string describe(const Text& text) {
    return text ? text->toStdString() : std::string("(none)");
}

TEST(CountryDisplayTest, NormalizeAreaCode) {
    // Codes come back upper-cased, "uk" becomes "GB" in any case, and empty and absent inputs pass
    // through unchanged.
    const std::pair<Text, Text> cases[] = {
        {QStringLiteral("uk"), QStringLiteral("GB")},
        {QStringLiteral("Uk"), QStringLiteral("GB")},
        {QStringLiteral("gb"), QStringLiteral("GB")},
        {QStringLiteral("de"), QStringLiteral("DE")},
        {QStringLiteral("auto"), QStringLiteral("AUTO")},
        {QString(), QString()},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(normalizeAreaCode(code), expected) << describe(code);
    }
}

TEST(CountryDisplayTest, LookupCountryGivesNoneForAutoEmptyAndUnassignedCodes) {
    for (const Text& code :
         {Text(QStringLiteral("auto")), Text(QStringLiteral("AUTO")), Text(QStringLiteral("ZZ")),
          Text(QStringLiteral("XYZ")), Text(QString()), Text(std::nullopt)}) {
        EXPECT_EQ(lookupCountry(code), nullptr) << describe(code);
    }

    const CountryRow* britain = lookupCountry(QStringLiteral("uk"));
    ASSERT_NE(britain, nullptr);
    EXPECT_STREQ(britain->code, "GB");
    EXPECT_STREQ(britain->englishName, "United Kingdom");
    // Both spellings of Britain must reach the very same row, not an equal copy.
    EXPECT_EQ(lookupCountry(QStringLiteral("gb")), britain);
}

TEST(CountryDisplayTest, EveryCountryIsFoundByItsCodeInEitherCase) {
    const std::span<const CountryRow> rows = countryRows();
    // A floor on the table size keeps the loop below from passing on an empty or cut-short table.
    ASSERT_GT(rows.size(), 200U);
    for (const CountryRow& row : rows) {
        const QString code = QString::fromUtf8(row.code);
        EXPECT_EQ(lookupCountry(code), &row) << row.code;
        EXPECT_EQ(lookupCountry(code.toLower()), &row) << row.code;
    }
    // Between two codes of the table, before the first and after the last.
    for (const char* missing : {"AA", "DF", "ZZ", "A", "GBR"}) {
        // A one-letter and a three-letter code miss as well as unlisted two-letter ones.
        EXPECT_EQ(lookupCountry(QString::fromLatin1(missing)), nullptr) << missing;
    }
}

TEST(CountryDisplayTest, ResolveCountryNameInSeveralLanguages) {
    struct Case {
        Text code;
        Text language;
        Text expected;
    };
    // An absent, unknown or English language gives the English name; an unknown code, "auto" or an
    // absent code gives nothing in any language.
    const Case cases[] = {
        {QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("Allemagne")},
        {QStringLiteral("DE"), QStringLiteral("de"), QStringLiteral("Deutschland")},
        {QStringLiteral("de"), std::nullopt, QStringLiteral("Germany")},
        // No Chinese names in the table, and English has no entry of its own.
        {QStringLiteral("de"), QStringLiteral("zh"), QStringLiteral("Germany")},
        {QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("Germany")},
        {QStringLiteral("uk"), QStringLiteral("ja"), QStringLiteral("英国")},
        {QStringLiteral("jp"), QStringLiteral("ko"), QStringLiteral("일본")},
        {QStringLiteral("us"), QStringLiteral("ru"), QStringLiteral("Соединённые штаты")},
        {QStringLiteral("br"), QStringLiteral("pt"), QStringLiteral("Brasil")},
        {QStringLiteral("eg"), QStringLiteral("ar"), QStringLiteral("مصر")},
        {QStringLiteral("kr"), QStringLiteral("en"), QStringLiteral("South Korea")},
        {QStringLiteral("auto"), QStringLiteral("de"), std::nullopt},
        {QStringLiteral("ZZ"), QStringLiteral("de"), std::nullopt},
        {std::nullopt, QStringLiteral("de"), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveCountryName(c.code, c.language), c.expected)
            << describe(c.code) << " in " << describe(c.language);
    }
}

}  // namespace
}  // namespace tolvex
