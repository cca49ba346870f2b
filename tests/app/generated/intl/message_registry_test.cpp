/*
 * Tests MessageRegistry and MessageCatalogue. MessageRegistry files message tables under locale
 * names through a TableFinder and serves longer or twin names from the table of their language.
 * MessageCatalogue is the process-wide entry point, which answers with the default text until a
 * registry is installed, and installs one only once. FixtureTables hands out two small tables by
 * exact code and records every code it is asked for, so the tests can see which names were
 * searched. A lookup returns the default text it was given when no table or no key matches.
 */
#include "generated/intl/message_registry.h"

#include <gtest/gtest.h>

#include "app/generated/fresh_catalogue.h"
#include "generated/intl/message_catalogue.h"

namespace tolvex::intl {
namespace {

class MessageCatalogueTest : public test::FreshCatalogue {};

// The two-value row holds two pieces, and the values go after each piece in turn. For example, 3
// and 9.99 give "Primeiros 3 dias grátis · Depois 9.99".
constexpr MessageEntry kPortugueseRows[] = {
    {"first0DaysFreeThen1", "Primeiros ", " dias grátis · Depois "},
    {"startConnect", "Conectar"},
};
constexpr MessageEntry kIndonesianRows[] = {{"startConnect", "Mulai Sambung"}};

// Tables of the fixture, found the way the loader finds tables: by exact code.
struct FixtureTables {
    MessageLookup portuguese{QStringLiteral("pt"), kPortugueseRows};
    MessageLookup indonesian{QStringLiteral("id"), kIndonesianRows};
    // Every code the finder received, in call order. It shows whether a name already filed is
    // searched again.
    QStringList asked;

    MessageRegistry::TableFinder finder() {
        // Captures this, so the returned finder must not outlive the FixtureTables it came from.
        return [this](const QString& code) -> const MessageLookup* {
            asked.append(code);
            if (code == u"pt") {
                return &portuguese;
            }
            return code == u"id" ? &indonesian : nullptr;
        };
    }
};

TEST(MessageRegistryTest, LongerNamesAreServedByTheTableOfTheirLanguage) {
    FixtureTables tables;
    MessageRegistry registry;
    registry.addLocale(QStringLiteral("pt"), tables.finder());
    registry.addLocale(QStringLiteral("id"), tables.finder());

    // Upper-case and hyphenated forms reach the same table, since only their language part "pt" is
    // filed.
    for (const char* name : {"pt", "pt_BR", "pt-br", "PT_PT"}) {
        EXPECT_EQ(registry.tableFor(QString::fromLatin1(name)), &tables.portuguese) << name;
    }
    // The language of in_ID is "in", and its twin "id" is filed.
    EXPECT_EQ(registry.tableFor(QStringLiteral("in_ID")), &tables.indonesian) << "through its twin";
    EXPECT_EQ(registry.tableFor(QStringLiteral("zh_CN")), nullptr);

    const QString fallback = QStringLiteral("Start Connect");
    // The fallback is returned only when nothing is found; here the Portuguese text wins.
    EXPECT_EQ(
        registry.lookup(fallback, QStringLiteral("startConnect"), {}, QStringLiteral("pt_BR")),
        u"Conectar");
    EXPECT_EQ(
        registry.lookup(QStringLiteral("First 3 days free · Then 9.99"),
                        QStringLiteral("first0DaysFreeThen1"), {3, 9.99}, QStringLiteral("pt_BR")),
        u"Primeiros 3 dias grátis · Depois 9.99");
    // zh_CN has no table, so the fallback text passed first comes back unchanged.
    EXPECT_EQ(
        registry.lookup(fallback, QStringLiteral("startConnect"), {}, QStringLiteral("zh_CN")),
        fallback);
    EXPECT_EQ(registry.lookup(QStringLiteral("About Us"), QStringLiteral("aboutUs"), {},
                              QStringLiteral("id")),
              u"About Us")
        << "a key the table lacks gives the default text";
}

TEST(MessageRegistryTest, NameIsFiledOnceAndALaterTableReplacesAnEarlierMiss) {
    FixtureTables tables;
    MessageRegistry registry;
    registry.addLocale(QStringLiteral("xx"), tables.finder());
    // A name is filed only when the finder returns a table for it.
    EXPECT_FALSE(registry.contains(QStringLiteral("xx"))) << "no table, nothing filed";

    // This miss may be remembered, but filing "pt" afterwards must make pt_BR resolve, as the next
    // check shows.
    EXPECT_EQ(registry.tableFor(QStringLiteral("pt_BR")), nullptr);
    registry.addLocale(QStringLiteral("pt"), tables.finder());
    EXPECT_EQ(registry.tableFor(QStringLiteral("pt_BR")), &tables.portuguese)
        << "the remembered miss does not outlive the filing";

    registry.addLocale(QStringLiteral("pt"), tables.finder());
    // The repeated addLocale("pt") does not call the finder, so asked holds only the first two
    // codes.
    EXPECT_EQ(tables.asked, (QStringList{QStringLiteral("xx"), QStringLiteral("pt")}))
        << "a filed name is not searched again";
}

TEST_F(MessageCatalogueTest, PlaceholderAnswersWithTheDefaultUntilARegistryIsInstalled) {
    EXPECT_EQ(MessageCatalogue::defaultLocale(), u"en_US");
    EXPECT_EQ(MessageCatalogue::message(QStringLiteral("Start Connect"),
                                        QStringLiteral("startConnect"), {}),
              u"Start Connect");

    FixtureTables tables;
    int made = 0;
    const auto make = [&made] {
        ++made;
        return std::make_unique<MessageRegistry>();
    };
    // The factory runs on the first call only; the second call leaves the existing registry in
    // place.
    MessageCatalogue::installRegistryOnce(make);
    MessageCatalogue::installRegistryOnce(make);
    EXPECT_EQ(made, 1);
    // With pt filed and pt_BR as default locale, message() answers from the Portuguese table
    // instead of the placeholder default.
    MessageCatalogue::registry()->addLocale(QStringLiteral("pt"), tables.finder());
    MessageCatalogue::setDefaultLocale(QStringLiteral("pt_BR"));
    EXPECT_EQ(MessageCatalogue::message(QStringLiteral("Start Connect"),
                                        QStringLiteral("startConnect"), {}),
              u"Conectar");
}

}  // namespace
}  // namespace tolvex::intl
