/*
 * Checks each translated message table for what layout and product need beyond free translation.
 * kTables holds one TranslatedTable per language, and INSTANTIATE_TEST_SUITE_P runs every TEST_P
 * once per row, named by its code. Each test reads the row through table() and the entries through
 * rows(), which calls that row's generator. The checks cover key order against English, presence
 * of texts and pieces, quoted texts kept exactly, the texts allowed to equal English, where the
 * product name appears, the two-value message, and per-language punctuation, line breaks, digits,
 * direction marks and joiners.
 */
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "generated/intl/message_entry.h"
#include "generated/intl/message_lookup.h"
#include "generated/intl/messages_all.h"

namespace tolvex::intl {
namespace {

using Texts = std::vector<std::pair<std::string_view, std::string_view>>;
using Keys = std::set<std::string_view>;

// Compared as a string_view against raw char* keys, so the match is by content rather than by
// pointer.
constexpr std::string_view kTwoValueMessage = "first0DaysFreeThen1";

// The three texts that name the product, in Latin letters, once each.
const Keys kProductTexts = {"afterYourFriend", "tolvexApp",
                            "tolvexWillSelectProtocolThatIsMostAppropriateForYour"};
// Keys whose texts, and only whose texts, must end in a colon, ASCII or fullwidth. The exact
// ending comes from colonEnding or an exception.
const Keys kColonTexts = {"congratulationsYouHaveReceivedFreeVipTimeToday", "currentServer",
                          "download", "myInvitationCode", "upload"};
// Keys whose texts must end with the table's questionEnding. Other texts are not checked for a
// question mark.
const Keys kQuestions = {"areYouSureYouWantToDeleteYourAccount", "areYouSureYouWantToExitOut",
                         "areYouSureYouWantToKickOutThisDevice"};

// What one translated table must hold beyond free translation. Texts outside `quoted` and
// `equalToEnglish` are the translator's, so only their shape is checked.
struct TranslatedTable {
    // Bare locale code. The loader must file the table under exactly this code, and it also names
    // the test instance.
    const char* code;
    // Generator of the table's rows, called afresh by rows() on every use.
    MessageEntries (*entries)();
    // Pairs of key and exact UTF-8 text that must match byte for byte.
    Texts quoted;
    // The exact set of keys whose text equals the English text, with the two-value key never among
    // them. Any other key with equal text fails, and so does a listed key whose text differs.
    Keys equalToEnglish;
    // The two pieces of the two-value message, before the first value and before the second.
    std::pair<std::string_view, std::string_view> pieces;
    // Keys whose text, both pieces counted, holds "Tolvex" exactly once; every other text must not
    // hold it at all.
    Keys namingProduct = kProductTexts;
    // Ending required of every kColonTexts text unless colonEndingExceptions names the key.
    std::string_view colonEnding = ":";
    // Colon texts that end otherwise than the table's other colon texts.
    Texts colonEndingExceptions = {};
    std::string_view questionEnding = "?";
    // restorenpurchase: two words on two lines, or one line where the language joins them.
    bool restoreOnTwoLines = true;
    // How the first of the two lines of yourVipAccountHasExpired ends.
    std::string_view expiredFirstLineEnd = ". ";
    // Characters that the language writes in a form of its own and so never holds as such.
    std::u16string_view foreignPunctuation = u"";
    // Persian joins some word parts with U+200C; losing one silently changes the spelling.
    int zeroWidthNonJoiners = 0;
};

// Designated initialisers leave each unlisted field at its default, so a row spells out only where
// its language differs. Fields must appear in declaration order.
const TranslatedTable kTables[] = {
    {
        .code = "af",
        .entries = messageEntriesAf,
        .quoted =
            {
                {"auto", "Auto"},
                {"home", "Home"},
                {"premium", "Premium"},
                {"premiumAccount", "Premium Account"},
                {"protocol", "Protocol"},
                {"routeViaVpn", "Route via VPN"},
                {"tips", "Tips"},
                {"tolvexApp", "Tolvex APP"},
                {"websites", "Websites"},
                {"backgroundService", "Agtergrond Diens"},
                {"connectionModeProxy", "Stelsel Proxy Modus"},
                {"installerNotFound",
                 "Installeerder nie gevind nie, herinstalleer asseblief die toepassing"},
                {"privilegedService", "Bevoorregte Diens"},
                {"serviceMissing", "Diens Ontbreek"},
                {"serviceNormal", "Diens Normaal"},
                {"systemService", "Stelsel Diens"},
                {"tunFallbackNotice", "TUN nie beskikbaar nie, oorgeskakel na stelsel proxy modus"},
                {"tunStartFailedNotice",
                 "TUN begin het misluk, oorgeskakel na stelsel proxy modus"},
                {"tolvexWillSelectProtocolThatIsMostAppropriateForYour",
                 "Tolvex zal het meest geschikte protocol voor jouw netwerk selecteren"},
                {"afterYourFriend",
                 "Nadat je vriend Tolvex heeft geïnstalleerd, voer je jouw Uitnodigingscode in. "
                 "Elke keer dat jouw vriend lid wordt, krijg jij een bonus van 20%! Geldig voor "
                 "altijd"},
                {"restorenpurchase", "Herstellen\nAankoop"},
            },
        .equalToEnglish = {"auto", "home", "premium", "premiumAccount", "protocol", "routeViaVpn",
                           "tips", "tolvexApp", "websites"},
        .pieces = {"Eerste ", " dagen gratis · Daarna "},
    },
    {
        .code = "ar",
        .entries = messageEntriesAr,
        .quoted =
            {
                {"tolvexApp", "تطبيق Tolvex"},
                {"tolvexWillSelectProtocolThatIsMostAppropriateForYour",
                 "سيختار Tolvex البروتوكول الأنسب لشبكتك"},
                {"afterYourFriend",
                 "بعد أن يقوم صديقك بتثبيت Tolvex، أدخل رمز الدعوة الخاص بك. في كل مرة يحصل فيها "
                 "صديقك على عضوية، ستحصل على مكافأة بنسبة 20%! صالحة إلى الأبد"},
                {"restorenpurchase", "استعادة\nالشراء"},
            },
        .equalToEnglish = {},
        .pieces = {"الأيام الأولى ", " مجانًا · ثم "},
        .questionEnding = "؟",
        .foreignPunctuation = u",?",
    },
    {
        .code = "de",
        .entries = messageEntriesDe,
        .quoted =
            {
                {"minute", "Minute"},
                {"premium", "Premium"},
                {"support", "Support"},
                {"tolvexApp", "Tolvex-App"},
                {"tolvexWillSelectProtocolThatIsMostAppropriateForYour",
                 "Tolvex wählt das Protokoll aus, das für Ihr Netzwerk am besten geeignet ist."},
                {"afterYourFriend",
                 "Nachdem dein Freund Tolvex installiert hat, gib deinen Einladungscode ein. Jedes "
                 "Mal, wenn dein Freund eine Mitgliedschaft erwirbt, erhältst du einen 20% Bonus! "
                 "Gültig für immer"},
                {"restorenpurchase", "Wiederherstellen\nKauf"},
            },
        .equalToEnglish = {"minute", "premium", "support"},
        .pieces = {"Die ersten ", " Tage kostenlos · Dann "},
    },
    {
        .code = "el",
        .entries = messageEntriesEl,
        .quoted =
            {
                {"email", "Email"},
                {"tolvexApp", "Εφαρμογή Tolvex"},
                {"tolvexWillSelectProtocolThatIsMostAppropriateForYour",
                 "Το Tolvex θα επιλέξει το πρωτόκολλο που είναι πιο κατάλληλο για το δίκτυό σας"},
                {"afterYourFriend",
                 "Μετά την εγκατάσταση του Tolvex από τον φίλο σας, εισαγάγετε τον κωδικό "
                 "πρόσκλησής σας. Κάθε φορά που ο φίλος σας γίνεται μέλος, θα λαμβάνετε ένα "
                 "μπόνους "
                 "20%! Ισχύει για πάντα"},
                {"restorenpurchase", "Επαναφορά\nΑγορά"},
            },
        .equalToEnglish = {"email"},
        .pieces = {"Πρώτες ", " ημέρες δωρεάν · Στη συνέχεια "},
        .questionEnding = ";",
        .foreignPunctuation = u"?",
    },
    {
        .code = "es",
        .entries = messageEntriesEs,
        .quoted =
            {
                {"tolvexApp", "Aplicación Tolvex"},
                {"tolvexWillSelectProtocolThatIsMostAppropriateForYour",
                 "Tolvex seleccionará el protocolo más apropiado para tu red."},
                {"afterYourFriend",
                 "Después de que tu amigo instale Tolvex, ingresa tu Código de Invitación. ¡Cada "
                 "vez que tu amigo obtenga una membresía, recibirás un bono del 20%! Válido para "
                 "Siempre"},
            },
        .equalToEnglish = {"auto", "general", "premium"},
        .pieces = {"Primeros ", " días gratis · Luego "},
    },
    {
        .code = "fa",
        .entries = messageEntriesFa,
        .quoted =
            {
                {"tolvexApp", "اپلیکیشن Tolvex"},
                {"tolvexWillSelectProtocolThatIsMostAppropriateForYour",
                 "Tolvex پروتکلی را انتخاب خواهد کرد که برای شبکه شما مناسب\u200cتر است"},
                {"afterYourFriend",
                 "بعد از اینکه دوست شما Tolvex را نصب کرد، هر بوقت که دوست شما عضویتی دریافت کند، "
                 "شما یک بونوس 20٪ دریافت خواهید کرد! به مدت نامحدود معتبر است"},
                {"restorenpurchase", "بازیابی\nخرید"},
            },
        .equalToEnglish = {},
        .pieces = {"اولین ", " روز رایگان · سپس "},
        .questionEnding = "؟",
        .foreignPunctuation = u",?;",
        .zeroWidthNonJoiners = 43,
    },
    {
        .code = "fr",
        .entries = messageEntriesFr,
        .quoted =
            {
                {"tolvexApp", "Application Tolvex"},
                {"tolvexWillSelectProtocolThatIsMostAppropriateForYour",
                 "Tolvex choisira le protocole le plus approprié pour votre réseau"},
                {"afterYourFriend",
                 "Après que votre ami installe Tolvex, entrez votre code d'invitation. Chaque fois "
                 "que votre ami souscrit à un abonnement, vous obtiendrez un bonus de 20 % ! "
                 "Valable à vie"},
            },
        .equalToEnglish = {"auto", "minute", "minutes", "ok", "premium", "support"},
        .pieces = {"Les ", " premiers jours gratuits · Ensuite "},
        .colonEnding = " :",
        .questionEnding = " ?",
    },
    {
        .code = "hi",
        .entries = messageEntriesHi,
        .quoted =
            {
                {"tolvexApp", "टोलवेक्स ऐप"},
                {"tolvexWillSelectProtocolThatIsMostAppropriateForYour",
                 "Tolvex आपके नेटवर्क के लिए सबसे उपयुक्त प्रोटोकॉल का चयन करेगा"},
            },
        .equalToEnglish = {"aboutUs",
                           "accountInformation",
                           "advanced",
                           "afterYourFriend",
                           "areYouSureYouWantToDeleteYourAccount",
                           "areYouSureYouWantToExitOut",
                           "autoConnect",
                           "backToLogin",
                           "bonusObtained",
                           "changePassword",
                           "checkUpdate",
                           "confirm",
                           "confirmPassword",
                           "connectFail",
                           "connecting",
                           "copy",
                           "currentServer",
                           "deleteAccount",
                           "device",
                           "dontHaveAnAccountYetRegisterNow",
                           "download",
                           "email",
                           "enterPassword",
                           "enterProxyPort",
                           "exit",
                           "expireTime",
                           "forgotPassword",
                           "free",
                           "freeAccount",
                           "general",
                           "invalidPortNumberpleaseCheck",
                           "language",
                           "multipleDeviceOnlineSimultaneously",
                           "myInvitationCode",
                           "newPassword",
                           "noData",
                           "oldPassword",
                           "or",
                           "password",
                           "premium",
                           "premiumAccount",
                           "proxyPort",
                           "renewal",
                           "runOnSystemStartup",
                           "show",
                           "signIn",
                           "signInSignUp",
                           "startConnect",
                           "startInBackground",
                           "stopConnect",
                           "submit",
                           "submitSuccessful",
                           "successfullyReferred",
                           "toConnectToThisNetworkYouNeedToUpgradeTo",
                           "totalDevice",
                           "upgradeToThePremium",
                           "upgradeVip",
                           "upload"},
        .pieces = {"पहले ", " दिन मुफ्त · फिर "},
        // tolvexApp writes the name in Devanagari.
        .namingProduct = {"afterYourFriend",
                          "tolvexWillSelectProtocolThatIsMostAppropriateForYour"},
        .expiredFirstLineEnd = "। ",
    },
    {
        .code = "id",
        .entries = messageEntriesId,
        .quoted =
            {
                {"tolvexApp", "Aplikasi Tolvex"},
                {"tolvexWillSelectProtocolThatIsMostAppropriateForYour",
                 "Tolvex akan memilih protokol yang paling sesuai untuk jaringan Anda"},
                {"afterYourFriend",
                 "Setelah Teman Anda menginstal Tolvex Masukkan Kode Undangan Anda Setiap kali "
                 "teman Anda mendapatkan keanggotaan, Anda akan mendapatkan bonus 20%! Berlaku "
                 "Selamanya"},
            },
        .equalToEnglish = {"email", "premium", "upgradeVip"},
        .pieces = {"Gratis selama ", " hari pertama · Kemudian "},
    },
    {
        .code = "it",
        .entries = messageEntriesIt,
        .quoted =
            {
                {"tolvexApp", "App Tolvex"},
                {"tolvexWillSelectProtocolThatIsMostAppropriateForYour",
                 "Tolvex selezionerà il protocollo più adatto alla tua rete"},
                {"afterYourFriend",
                 "Dopo che il tuo amico installa Tolvex, inserisci il tuo Codice Invito. Ogni "
                 "volta "
                 "che il tuo amico ottiene un abbonamento, riceverai un bonus del 20%! Valido per "
                 "Sempre"},
            },
        .equalToEnglish = {"bypassVpn", "bypasser", "download", "email", "home", "ok", "password",
                           "premium"},
        .pieces = {"Primi ", " giorni gratuiti · Poi "},
    },
    {
        .code = "ja",
        .entries = messageEntriesJa,
        .quoted =
            {
                {"tolvexApp", "Tolvexアプリ"},
                {"tolvexWillSelectProtocolThatIsMostAppropriateForYour",
                 "Tolvex はネットワークに最適なプロトコルを選択します"},
                {"afterYourFriend",
                 "友達がTolvexをインストールした後、招待コードを入力してください。友達がメンバーシ"
                 "ップを取得するたびに、20%のボーナスがもらえます！永久有効"},
            },
        .equalToEnglish = {},
        .pieces = {"最初", "日間無料・その後"},
        .colonEnding = "：",
        .colonEndingExceptions = {{"congratulationsYouHaveReceivedFreeVipTimeToday", ":"}},
        .questionEnding = "？",
        .restoreOnTwoLines = false,
        .expiredFirstLineEnd = "。",
        .foreignPunctuation = u",.?!",
    },
    {
        .code = "ko",
        .entries = messageEntriesKo,
        .quoted =
            {
                {"tolvexApp", "Tolvex 앱"},
                {"tolvexWillSelectProtocolThatIsMostAppropriateForYour",
                 "Tolvex은 네트워크에 가장 적합한 프로토콜을 선택합니다."},
                {"afterYourFriend",
                 "당신의 친구가 Tolvex을 설치한 후에 초대 코드를 입력하세요. 친구가 멤버십을 "
                 "구매할 때마다 20%의 보너스를 받게 됩니다! 영구적으로 유효합니다"},
            },
        .equalToEnglish = {},
        .pieces = {"첫 ", "일 무료 · 그 후 "},
        .restoreOnTwoLines = false,
    },
    {
        .code = "ms",
        .entries = messageEntriesMs,
        .quoted =
            {
                {"tolvexApp", "Apl Tolvex"},
                {"tolvexWillSelectProtocolThatIsMostAppropriateForYour",
                 "Tolvex akan memilih protokol yang paling sesuai untuk rangkaian anda"},
                {"afterYourFriend",
                 "Selepas Rakan anda memasang Tolvex Masukkan Kod Jemputan anda Setiap kali rakan "
                 "anda mendapat keahlian, anda akan mendapat bonus 20%! Sah Selama-lamanya"},
            },
        .equalToEnglish = {"auto", "ok", "premium"},
        .pieces = {"Pertama ", " hari percuma · Kemudian "},
    },
    {
        .code = "pt",
        .entries = messageEntriesPt,
        .quoted =
            {
                {"tolvexApp", "Aplicativo Tolvex"},
                {"tolvexWillSelectProtocolThatIsMostAppropriateForYour",
                 "Tolvex selecionará o protocolo mais apropriado para sua rede"},
                {"afterYourFriend",
                 "Depois que seu amigo instalar o Tolvex, insira seu Código de Convite. Cada vez "
                 "que seu amigo adquirir uma assinatura, você receberá um bônus de 20%! Válido "
                 "para sempre"},
            },
        .equalToEnglish = {"download", "ok", "premium", "upload", "websites"},
        .pieces = {"Primeiros ", " dias grátis · Depois "},
    },
    {
        .code = "ru",
        .entries = messageEntriesRu,
        .quoted =
            {
                {"tolvexApp", "Приложение Tolvex"},
                {"tolvexWillSelectProtocolThatIsMostAppropriateForYour",
                 "Tolvex выберет протокол, наиболее подходящий для вашей сети"},
                {"afterYourFriend",
                 "После того, как ваш друг установит Tolvex, введите ваш пригласительный код. "
                 "Каждый раз, когда ваш друг получает членство, вы получите бонус 20%! Действует "
                 "бессрочно"},
            },
        .equalToEnglish = {},
        .pieces = {"Первые ", " дней бесплатно · Затем "},
    },
};

// Linear scan for the text of key. A missing key records a failure but lets the test go on with an
// empty view, which then fails whatever comparison follows.
std::string_view textOf(const MessageEntries& rows, std::string_view key) {
    for (const MessageEntry& row : rows) {
        if (key == row.key) {
            return row.text;
        }
    }
    ADD_FAILURE() << "no row " << key;
    return {};
}

// Texts are stored in reading order; the layout, not the text, decides the direction.
bool isDirectionMark(char16_t c) {
    // Covers the left-to-right and right-to-left marks, the Arabic letter mark, the embedding and
    // override controls U+202A to U+202E, and the isolate controls U+2066 to U+2069.
    return c == 0x200e || c == 0x200f || c == 0x061c || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Names a case by its language in test output.
void PrintTo(const TranslatedTable& table, std::ostream* os) {
    *os << table.code;
}

// Parameterised by one kTables row. The helpers keep test bodies from repeating GetParam().
class TranslatedTableTest : public ::testing::TestWithParam<TranslatedTable> {
protected:
    const TranslatedTable& table() const { return GetParam(); }
    MessageEntries rows() const { return GetParam().entries(); }
};

TEST_P(TranslatedTableTest, HoldsEveryEnglishKeyOnceInTheEnglishOrder) {
    const MessageEntries english = messageEntriesEn();
    const MessageEntries translated = rows();
    // Equal sizes are asserted first so that indexing translated[i] stays in range.
    ASSERT_EQ(translated.size(), english.size());
    for (std::size_t i = 0; i < english.size(); ++i) {
        EXPECT_STREQ(translated[i].key, english[i].key) << "row " << i + 1;
    }
}

TEST_P(TranslatedTableTest, EveryTextIsPresentAndOnlyTheTwoValueMessageHasTwoPieces) {
    for (const MessageEntry& row : rows()) {
        SCOPED_TRACE(row.key);
        // A null text ends this test at once, before the later checks read it.
        ASSERT_NE(row.text, nullptr);
        EXPECT_STRNE(row.text, "");
        // string_view compared with const char* compares content, so this picks out the two-value
        // row only.
        if (row.key == kTwoValueMessage) {
            ASSERT_NE(row.secondPiece, nullptr);
            EXPECT_STRNE(row.secondPiece, "");
        } else {
            // Every simple message must have no second piece at all, not an empty one.
            EXPECT_EQ(row.secondPiece, nullptr);
        }
    }
}

TEST_P(TranslatedTableTest, QuotedTextsAreKeptCharacterForCharacter) {
    for (const auto& [key, text] : table().quoted) {
        // Each pair must match byte for byte, so even a changed space or a different form of the
        // same letter fails.
        EXPECT_EQ(textOf(rows(), key), text) << key;
    }
}

TEST_P(TranslatedTableTest, OnlyTheFixedTextsEqualTheEnglishOnes) {
    const MessageEntries english = messageEntriesEn();
    Keys equal;
    for (const MessageEntry& row : rows()) {
        // The two-value key is left out. Every other key whose text equals the English text byte
        // for byte is collected, and the set must match equalToEnglish exactly.
        if (row.key != kTwoValueMessage && textOf(english, row.key) == row.text) {
            equal.insert(row.key);
        }
    }
    EXPECT_EQ(equal, table().equalToEnglish);
}

TEST_P(TranslatedTableTest, ProductNameAppearsInLatinLettersInItsTextsOnly) {
    for (const MessageEntry& row : rows()) {
        // Both pieces are joined, so a product name in either piece is counted.
        std::string all = row.text;
        if (row.secondPiece != nullptr) {
            all += row.secondPiece;
        }
        int count = 0;
        // Searching again from at + 1 finds every occurrence; a text naming the product twice
        // counts 2 and fails for a key expected to hold it once.
        for (auto at = all.find("Tolvex"); at != std::string::npos;
             at = all.find("Tolvex", at + 1)) {
            ++count;
        }
        // Hindi's tolvexApp is left out of its namingProduct because it writes the name in
        // Devanagari, so there it must hold no Latin "Tolvex".
        EXPECT_EQ(count, table().namingProduct.contains(row.key) ? 1 : 0) << row.key;
    }
}

// The loader finds the table under its own code, and the two-value message puts the values
// between its pieces with no blank added or removed.
TEST_P(TranslatedTableTest, LoaderFindsTheTableAndItsTwoValueMessageJoinsThePieces) {
    const QString code = QString::fromLatin1(table().code);
    const MessageLookup* lookup = _findExact(code);
    // A missing table stops this case, because every later check reads through lookup.
    ASSERT_NE(lookup, nullptr) << "the table is not listed with the loader";
    EXPECT_EQ(lookup->localeName(), code);

    const auto [first, second] = table().pieces;
    // For Portuguese this gives "Primeiros " + "3" + " dias grátis · Depois " + "9.99". The values
    // sit directly against the pieces, so a missing or extra blank in a piece shows.
    const QString expected =
        QString::fromUtf8(first.data(), qsizetype(first.size())) + QStringLiteral("3") +
        QString::fromUtf8(second.data(), qsizetype(second.size())) + QStringLiteral("9.99");
    EXPECT_EQ(lookup->message(QString::fromLatin1(kTwoValueMessage), {3, QStringLiteral("9.99")}),
              expected);
}

// Line breaks, colons, question marks and digits are where machine-made or hand-edited tables
// usually go wrong, and a wrong one shows on screen as a broken layout.
TEST_P(TranslatedTableTest, PunctuationLineBreaksAndDigitsFollowTheLanguage) {
    const TranslatedTable& t = table();
    int zeroWidthNonJoiners = 0;
    for (const MessageEntry& row : rows()) {
        SCOPED_TRACE(row.key);
        const std::string_view text = row.text;
        const QString wide = QString::fromUtf8(text.data(), qsizetype(text.size()));

        // Both ASCII and fullwidth colons count, so a text outside kColonTexts fails whichever
        // colon it ends with.
        const bool endsInColon = text.ends_with(":") || text.ends_with("：");
        EXPECT_EQ(endsInColon, kColonTexts.contains(row.key));
        if (kColonTexts.contains(row.key)) {
            std::string_view ending = t.colonEnding;
            // A matching exception replaces the default ending. In Japanese,
            // congratulationsYouHaveReceivedFreeVipTimeToday must end in ":" while the other colon
            // texts end in "：".
            for (const auto& [key, exception] : t.colonEndingExceptions) {
                if (key == row.key) {
                    ending = exception;
                }
            }
            EXPECT_TRUE(text.ends_with(ending)) << text;
        }
        if (kQuestions.contains(row.key)) {
            EXPECT_TRUE(text.ends_with(t.questionEnding)) << text;
        }

        // Counted on the decoded text, so multi-byte UTF-8 characters cannot be mistaken for line
        // breaks.
        const qsizetype lineBreaks = wide.count(u'\n');
        zeroWidthNonJoiners += int(wide.count(QChar(0x200c)));
        // Where restoreOnTwoLines is false, restorenpurchase falls through to the last branch and
        // must hold no break at all.
        if (row.key == std::string_view("restorenpurchase") && t.restoreOnTwoLines) {
            const QStringList lines = wide.split(u'\n');
            ASSERT_EQ(lines.size(), 2);
            EXPECT_FALSE(lines[0].isEmpty() || lines[1].isEmpty());
            // Each line must equal its trimmed form, so no blank may sit next to the break or at
            // either end.
            EXPECT_EQ(lines[0], lines[0].trimmed());
            EXPECT_EQ(lines[1], lines[1].trimmed());
        } else if (row.key == std::string_view("yourVipAccountHasExpired")) {
            ASSERT_EQ(lineBreaks, 1);
            // The first line, up to the break, must end with expiredFirstLineEnd: ". " with its
            // blank for most tables, or a script's own full stop.
            EXPECT_TRUE(text.substr(0, text.find('\n')).ends_with(t.expiredFirstLineEnd)) << text;
        } else {
            EXPECT_EQ(lineBreaks, 0);
        }

        for (const QChar c : wide) {
            // Only ASCII digits are allowed; any other character that Qt counts as a digit fails.
            EXPECT_FALSE(c.isDigit() && c.unicode() > 0x7f)
                << "digit U+" << std::hex << int(c.unicode());
            EXPECT_FALSE(isDirectionMark(c.unicode()))
                << "direction mark U+" << std::hex << int(c.unicode());
            // A character listed in foreignPunctuation fails. For Arabic that means an ASCII comma
            // or question mark.
            EXPECT_FALSE(t.foreignPunctuation.find(c.unicode()) != std::u16string_view::npos)
                << "U+" << std::hex << int(c.unicode());
        }
    }

    // The total over all texts must match exactly, so gaining or losing a single joiner anywhere
    // fails. Only fa expects a non-zero count.
    EXPECT_EQ(zeroWidthNonJoiners, t.zeroWidthNonJoiners);

    const MessageEntries all = rows();
    // The numbers these texts carry must survive translation as ASCII digits.
    EXPECT_NE(textOf(all, "afterYourFriend").find("20"), std::string_view::npos);
    EXPECT_NE(textOf(all, "passwordMustBeAtLeast8Characters").find('8'), std::string_view::npos);
    const std::string_view speed = textOf(all, "hiighSpeedServiceIn170LocationEnjoyHighSpeed");
    EXPECT_NE(speed.find("3000"), std::string_view::npos) << speed;
    EXPECT_NE(speed.find("170"), std::string_view::npos) << speed;
}

// The name generator labels each instance with its language code, so a failure reads as
// Languages/TranslatedTableTest.<test>/fr.
INSTANTIATE_TEST_SUITE_P(Languages, TranslatedTableTest, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.code); });

}  // namespace
}  // namespace tolvex::intl
