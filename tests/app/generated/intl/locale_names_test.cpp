/*
 * Pins down how locale names are normalised and searched. A name is brought to canonical form and
 * cut down to its language part. For the listed pairs of codes it is swapped with its twin. It is
 * also expanded into an ordered list of candidate names, and the first candidate that an accept
 * predicate takes is the result. The cases fix separator, case and length rules, twin symmetry,
 * candidate order with duplicates kept, and early stopping.
 */
#include "generated/intl/locale_names.h"

#include <gtest/gtest.h>

namespace tolvex::intl {
namespace {

// Hyphens become underscores, the language is lowercased and a two-letter region is uppercased
// (pt-br gives pt_BR), while a numeric region stays as it is (es-419 gives es_419).
TEST(LocaleNamesTest, CanonicalForm) {
    const struct {
        const char* name;
        const char* canonical;
    } cases[] = {
        {"C", "en_ISO"},
        {"en", "en"},
        {"pt-br", "pt_BR"},
        {"pt_BR", "pt_BR"},
        {"en_us", "en_US"},
        {"fil-ph", "fil_PH"},
        {"es-419", "es_419"},
        {"zh_Hant_TW", "zh_Hant_TW"},  // a remainder of four or more keeps its letters
        {"zh-hant", "zh_hant"},
        {"en-u", "en-u"},        // four characters or fewer stay as they are
        {"english", "english"},  // no separator after two or three letters
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canonicalLocaleName(QString::fromLatin1(c.name)),
                  QString::fromLatin1(c.canonical))
            << c.name;
    }
}

TEST(LocaleNamesTest, LanguagePartAndTwins) {
    EXPECT_EQ(languageOnlyLocaleName(QStringLiteral("pt_BR")), u"pt");
    EXPECT_EQ(languageOnlyLocaleName(QStringLiteral("PT-br")), u"pt");
    EXPECT_EQ(languageOnlyLocaleName(QStringLiteral("fil_PH")), u"fil");
    EXPECT_EQ(languageOnlyLocaleName(QStringLiteral("en")), u"en");

    // Each pair is checked in both directions, so twinLocaleCode maps each code of a pair to the
    // other.
    for (const auto& [a, b] : {std::pair{"id", "in"}, {"he", "iw"}, {"fil", "tl"}, {"nb", "no"}}) {
        EXPECT_EQ(twinLocaleCode(QString::fromLatin1(a)), QString::fromLatin1(b));
        EXPECT_EQ(twinLocaleCode(QString::fromLatin1(b)), QString::fromLatin1(a));
    }
    // A name with a region is returned unchanged even when its language has a twin.
    EXPECT_EQ(twinLocaleCode(QStringLiteral("in_ID")), u"in_ID") << "only bare codes have twins";
    EXPECT_EQ(twinLocaleCode(QStringLiteral("pt")), u"pt");
}

TEST(LocaleNamesTest, CandidatesComeInOrderAndTheFirstAcceptedWins) {
    // Duplicates are kept: in-id and in_ID each appear twice, and the twin "id" comes after the
    // name's own language "in".
    EXPECT_EQ(
        localeNameCandidates(QStringLiteral("in-id")),
        (QStringList{QStringLiteral("in-id"), QStringLiteral("in_ID"), QStringLiteral("in"),
                     QStringLiteral("in-id"), QStringLiteral("id"), QStringLiteral("in_ID")}));

    int asked = 0;
    const auto onlyId = [&asked](const QString& name) {
        ++asked;
        return name == u"id";
    };
    EXPECT_EQ(verifiedLocaleName(QStringLiteral("in_ID"), onlyId), u"id");
    // For in_ID the accepted "id" is reached on the fifth call, and no candidate after it is
    // asked.
    EXPECT_EQ(asked, 5) << "the search stops at the first accepted name";
    EXPECT_EQ(verifiedLocaleName(QStringLiteral("pt-br"),
                                 [](const QString& name) { return name == u"pt_BR"; }),
              u"pt_BR");
    // No candidate of zh_CN is accepted, so the result is nullopt rather than any default name.
    EXPECT_EQ(verifiedLocaleName(QStringLiteral("zh_CN"), onlyId), std::nullopt);
}

}  // namespace
}  // namespace tolvex::intl
