/*
 * Tests the generated list of loaders and the entry points built on it. It checks the ordered
 * codes that have loaders and exact lookup of a built table by its bare code. It checks the wider
 * search that goes through the canonical and language-part forms of a name. It also checks
 * initializeMessages, which installs the catalogue registry and files a language only when a table
 * exists for the language of the name it is given.
 */
#include "generated/intl/messages_all.h"

#include <gtest/gtest.h>

#include "app/generated/fresh_catalogue.h"
#include "generated/intl/message_catalogue.h"

namespace tolvex::intl {
namespace {

class MessagesAllTest : public test::FreshCatalogue {};

TEST_F(MessagesAllTest, EveryInterfaceLanguageHasALoader) {
    QStringList codes;
    for (const auto& [code, loader] : _deferredLibraries()) {
        codes.append(code);
        // Every loader is called so that a failing one shows up here. The codes must come in
        // exactly this order.
        loader();
    }
    EXPECT_EQ(codes, (QStringList{QStringLiteral("af"), QStringLiteral("ar"), QStringLiteral("de"),
                                  QStringLiteral("el"), QStringLiteral("en"), QStringLiteral("es"),
                                  QStringLiteral("fa"), QStringLiteral("fr"), QStringLiteral("hi"),
                                  QStringLiteral("id"), QStringLiteral("it"), QStringLiteral("ja"),
                                  QStringLiteral("ko"), QStringLiteral("ms"), QStringLiteral("pt"),
                                  QStringLiteral("ru")}));
}

TEST_F(MessagesAllTest, ExactTableIsFoundByItsBareCodeOnlyAndBuiltOnce) {
    const MessageLookup* english = _findExact(QStringLiteral("en"));
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->localeName(), u"en");
    // Repeated lookups return the same pointer, so a table is built once and then kept.
    EXPECT_EQ(_findExact(QStringLiteral("en")), english) << "the same instance every time";

    // Exact lookup misses on upper case, region suffixes, hyphens and the empty name.
    for (const char* name : {"EN", "en_US", "pt_BR", "pt-BR", "xx", ""}) {
        EXPECT_EQ(_findExact(QString::fromLatin1(name)), nullptr) << name;
    }
    EXPECT_TRUE(_messagesExistFor(QStringLiteral("en")));
    EXPECT_FALSE(_messagesExistFor(QStringLiteral("en_US")));
    EXPECT_FALSE(_messagesExistFor(QStringLiteral("xx")));

    // en-us misses the exact lookup but is found through its language "en".
    EXPECT_EQ(_findGeneratedMessagesFor(QStringLiteral("en-us")), english) << "through \"en\"";
    EXPECT_EQ(_findGeneratedMessagesFor(QStringLiteral("xx_YY")), nullptr);
}

TEST_F(MessagesAllTest, NameWithoutALanguageFilesNothing) {
    // Neither name's language has a table, so false comes back and no registry is installed.
    EXPECT_FALSE(initializeMessages(QStringLiteral("zh_CN")));
    EXPECT_FALSE(initializeMessages(QStringLiteral("nl")));
    EXPECT_EQ(MessageCatalogue::registry(), nullptr) << "the placeholder still stands";
}

// A language is filed under its bare code (and that code's canonical form, the same name); a
// longer name finds it through its language part.
TEST_F(MessagesAllTest, LanguageIsFiledUnderItsCodeOnce) {
    EXPECT_TRUE(initializeMessages(QStringLiteral("en_US")));
    MessageRegistry* registry = MessageCatalogue::registry();
    ASSERT_NE(registry, nullptr);
    EXPECT_TRUE(registry->contains(QStringLiteral("en")));
    EXPECT_FALSE(registry->contains(QStringLiteral("en_US")));
    // en_US itself is not filed, but tableFor reaches the en table through its language part.
    EXPECT_EQ(registry->tableFor(QStringLiteral("en_US")), _findExact(QStringLiteral("en")));

    // A name whose language is already filed still reports true, and no second registry is made.
    EXPECT_TRUE(initializeMessages(QStringLiteral("en"))) << "filed before, still true";
    EXPECT_EQ(MessageCatalogue::registry(), registry) << "the registry is made once";

    // The withdrawn code "in" reaches the Indonesian loader; its table is filed when it exists.
    EXPECT_TRUE(initializeMessages(QStringLiteral("in_ID")));
    // Whether "id" is filed follows only from whether its table can be built.
    EXPECT_EQ(registry->contains(QStringLiteral("id")),
              _findExact(QStringLiteral("id")) != nullptr);
}

}  // namespace
}  // namespace tolvex::intl
