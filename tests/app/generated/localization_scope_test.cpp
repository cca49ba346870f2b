/*
 * Tests LocalizationScope, which maps a requested locale onto a supported language and falls back
 * to English otherwise. Its setLocale stores the resolved language, switches MessageCatalogue's
 * default locale and emits localeChanged only when the resolved language changes. Its
 * layoutDirection follows the current language. Every test runs on the FreshCatalogue fixture.
 */
#include "generated/localization_scope.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/generated/fresh_catalogue.h"

namespace tolvex {
namespace {

using intl::MessageCatalogue;

class LocalizationScopeTest : public test::FreshCatalogue {};

// Region and script are dropped, so pt-BR resolves to pt and af-ZA to af. The old code in resolves
// to id, while zh-Hans-CN and nl both fall back to en.
TEST_F(LocalizationScopeTest, LocaleResolvesToASupportedLanguageElseEnglish) {
    const struct {
        AppLocale asked;
        const char* resolved;
    } cases[] = {
        {AppLocale(QStringLiteral("pt"), QStringLiteral("BR")), "pt"},
        {AppLocale(QStringLiteral("in"), QStringLiteral("ID")), "id"},
        {AppLocale::withScript(QStringLiteral("zh"), QStringLiteral("Hans"), QStringLiteral("CN")),
         "en"},
        {AppLocale(QStringLiteral("nl")), "en"},
        {AppLocale(QStringLiteral("af"), QStringLiteral("ZA")), "af"},
    };
    for (const auto& c : cases) {
        // The requested locale is streamed into the failure text so that failing rows can be told
        // apart.
        EXPECT_EQ(LocalizationScope::resolve(c.asked), AppLocale(QString::fromLatin1(c.resolved)))
            << c.asked.toString().toStdString();
    }
}

TEST_F(LocalizationScopeTest, ChangeOfLanguageLoadsItsTextsOnce) {
    LocalizationScope scope;
    QSignalSpy changed(&scope, &LocalizationScope::localeChanged);
    // A new scope has no locale until setLocale is first called.
    EXPECT_EQ(scope.locale(), std::nullopt);

    scope.setLocale(AppLocale(QStringLiteral("pt"), QStringLiteral("BR")));
    EXPECT_EQ(changed.count(), 1);
    // The stored locale is the resolved language pt, not the pt-BR that was asked for.
    EXPECT_EQ(scope.locale(), AppLocale(QStringLiteral("pt")));
    EXPECT_EQ(MessageCatalogue::defaultLocale(), u"pt") << "the supported locale is loaded";

    // Another locale of the same language is no change: nothing is loaded again.
    MessageCatalogue::setDefaultLocale(QStringLiteral("marker"));
    // The marker set just before would be overwritten by any reload. It survives, and no second
    // signal fires, because pt-PT resolves to the same pt.
    scope.setLocale(AppLocale(QStringLiteral("pt"), QStringLiteral("PT")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(MessageCatalogue::defaultLocale(), u"marker");

    // de is a different resolved language, so the signal count rises to two and the catalogue
    // switches.
    scope.setLocale(AppLocale(QStringLiteral("de")));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(MessageCatalogue::defaultLocale(), u"de");
}

TEST_F(LocalizationScopeTest, ArabicAndPersianAreLaidOutRightToLeft) {
    LocalizationScope scope;
    EXPECT_EQ(scope.layoutDirection(), Qt::LeftToRight) << "before any language";
    // Only ar and fa are expected to give RightToLeft; hi and he are expected to stay LeftToRight.
    for (const auto& [code, direction] : {std::pair{"ar", Qt::RightToLeft},
                                          {"fa", Qt::RightToLeft},
                                          {"en", Qt::LeftToRight},
                                          {"hi", Qt::LeftToRight},
                                          {"he", Qt::LeftToRight}}) {
        scope.setLocale(AppLocale(QString::fromLatin1(code)));
        EXPECT_EQ(scope.layoutDirection(), direction) << code;
    }
}

}  // namespace
}  // namespace tolvex
