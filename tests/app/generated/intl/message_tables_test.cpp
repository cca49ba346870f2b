/*
 * Checks the generated English table and every listed language table against each other. The
 * English rows must match a separate list of expected texts row by row, and the keys must rise
 * strictly by strcmp. Each table that the loader lists must repeat the English keys in the same
 * order and give a text for each key. The two-value message is handled apart throughout, through
 * m0 and through message() with exactly two values, because a simple message takes no values.
 */
#include <cstring>
#include <iterator>

#include <gtest/gtest.h>

#include "app/generated/english_texts.h"
#include "generated/intl/message_entry.h"
#include "generated/intl/message_lookup.h"
#include "generated/intl/messages_all.h"

namespace tolvex::intl {
namespace {

// The one key whose message takes two values; each loop below treats it apart.
constexpr const char* kTwoValueKey = "first0DaysFreeThen1";

TEST(MessageTablesTest, EnglishTableHoldsEveryTextExactlyInKeyOrder) {
    const MessageEntries rows = messageEntriesEn();
    // The counts are compared first so that the index loop below reads kEnglishTexts within
    // bounds.
    ASSERT_EQ(rows.size(), std::size(test::kEnglishTexts));
    const MessageLookup english(QStringLiteral("en"), rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const test::EnglishText& expected = test::kEnglishTexts[i];
        SCOPED_TRACE(expected.key);
        EXPECT_STREQ(rows[i].key, expected.key) << "row " << i + 1;
        // Only the two-value key gets values (3 and "9.99"); every other key gets an empty list,
        // matching what message() accepts for it.
        const QVariantList values = std::strcmp(expected.key, kTwoValueKey) == 0
                                        ? QVariantList{3, QStringLiteral("9.99")}
                                        : QVariantList{};
        EXPECT_EQ(english.message(QString::fromUtf8(expected.key), values),
                  QString::fromUtf8(expected.text));
    }
    // Fixes the two-value row at index 63.
    EXPECT_STREQ(rows[63].key, kTwoValueKey) << "the two-value message is the 64th";
}

// Keys ascend by their character codes, capitals first ("backToLogin" before
// "backgroundService"); the accessor's search for a key's English text relies on it.
TEST(MessageTablesTest, KeysAscendByCharacterCode) {
    const MessageEntries rows = messageEntriesEn();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Strictly less than zero, so a duplicate key fails as surely as a key out of order.
        EXPECT_LT(std::strcmp(rows[i - 1].key, rows[i].key), 0)
            << rows[i - 1].key << " before " << rows[i].key;
    }
}

TEST(MessageTablesTest, TwoValueMessageJoinsItsPiecesAroundTheValues) {
    const MessageLookup* english = _findExact(QStringLiteral("en"));
    ASSERT_NE(english, nullptr);
    // 7 and 30 fill the two slots: "First " + 7 + " days free · Then " + 30.
    EXPECT_EQ(english->m0(7, 30), QStringLiteral("First 7 days free · Then 30"));
    EXPECT_EQ(english->m0(2.5, QStringLiteral("$1")),
              QStringLiteral("First 2.5 days free · Then $1"));

    const QString key = QString::fromLatin1(kTwoValueKey);
    // message() yields nullopt whenever the value count does not fit the key: zero or three for
    // the two-value key, one for a simple key.
    EXPECT_EQ(english->message(key, {}), std::nullopt) << "it takes its two values";
    EXPECT_EQ(english->message(key, {1, 2, 3}), std::nullopt);
    EXPECT_EQ(english->message(QStringLiteral("startConnect"), {1}), std::nullopt)
        << "a simple message takes none";
    EXPECT_EQ(english->message(QStringLiteral("noSuchKey"), {}), std::nullopt);
}

// Every table in the program has the English table's shape: filed under its own code, the same
// keys in the same order, a text for each, and the two-value message taking two values.
TEST(MessageTablesTest, EveryTableHasTheEnglishKeysInTheSameOrder) {
    const MessageLookup* english = _findExact(QStringLiteral("en"));
    ASSERT_NE(english, nullptr);
    int tables = 0;
    // A loader whose table _findExact does not return is skipped. tables counts only the tables
    // checked, and at least one must exist.
    for (const auto& [code, loader] : _deferredLibraries()) {
        const MessageLookup* table = _findExact(code);
        if (table == nullptr) {
            continue;
        }
        ++tables;
        SCOPED_TRACE(code.toStdString());
        EXPECT_EQ(table->localeName(), code);
        EXPECT_EQ(table->keys(), english->keys());
        for (const QString& key : table->keys()) {
            if (key == QLatin1String(kTwoValueKey)) {
                const QString text = table->m0(7, 30);
                // With 7 and 30, finding "30" after the first '7' shows that the values keep their
                // order whatever the pieces around them are.
                EXPECT_GT(text.indexOf(u"30"), text.indexOf(u'7')) << "the first value comes first";
                EXPECT_FALSE(text.endsWith(u' ')) << "nothing follows the second value";
            } else {
                // value_or(QString()) turns nullopt into an empty text, so a missing text and an
                // empty text both fail.
                EXPECT_FALSE(table->message(key, {}).value_or(QString()).isEmpty())
                    << key.toStdString();
            }
        }
    }
    EXPECT_GE(tables, 1);
}

}  // namespace
}  // namespace tolvex::intl
