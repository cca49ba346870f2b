/*
 * Tests for the Referral helpers, each called directly on fixtures from ControllerTestBase. They
 * cover the invitation code and share link built from a user's number, the bonus amount formatted
 * per interface language, the checks a friend's code must pass before it is posted to the
 * share-code endpoint, the clipboard copies with their localized toasts, and the QR image written
 * into the documents folder. Backend replies are scripted with answer and refuse, and sent
 * requests are read back with requestsTo. Asynchronous submits run to completion through runTask
 * before their toasts, requests and loading counters are checked.
 */
#include "controller/referral.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "common/product_site.h"
#include "generated/l10n.h"
#include "support/controllers/controller_test_base.h"

namespace tolvex {
namespace {

using test::runTask;

// requestsTo counts posts to this path, which tells whether a typed code was sent or refused
// locally.
constexpr char kEnterCode[] = "/v2/user/enter_share_code";

class ReferralTest : public test::ControllerTestBase {
protected:
    // Only userNumber is set; std::nullopt stands for an account without a number and drives the
    // empty-code cases.
    static UserData account(std::optional<qint64> userNumber) {
        UserData user;
        user.userNumber = userNumber;
        return user;
    }
};

TEST_F(ReferralTest, TheLinkEndsInTheInvitationCodeOrInNothing) {
    EXPECT_EQ(Referral::invitationCode(account(83125407)), QStringLiteral("83125407"));
    EXPECT_EQ(Referral::link(account(83125407)),
              ProductSite::origin() + QStringLiteral("/share?code=83125407"));
    // Without a number the code is empty, yet the link still ends in "/share?code=" with nothing
    // after it.
    EXPECT_EQ(Referral::invitationCode(account(std::nullopt)), QString());
    EXPECT_EQ(Referral::link(account(std::nullopt)),
              ProductSite::origin() + QStringLiteral("/share?code="));
}

// In the shortest form, never with an exponent, always with a fraction, and as the interface
// language writes numbers: German writes 12.5 as "12,5".
TEST_F(ReferralTest, TheBonusAlwaysShowsAFractionPartInTheLanguagesOwnWay) {
    struct Case {
        double earn;
        const char* language;
        QString text;
    };
    // Besides grouping separators, the cases pin values where a general format would switch to an
    // exponent, both large (100000, 1e21) and small (1e-7), and the native digits and decimal sign
    // of two right-to-left languages.
    const Case cases[] = {
        {0, "en", QStringLiteral("0.0")},
        {3, "en", QStringLiteral("3.0")},
        {12.5, "en", QStringLiteral("12.5")},
        {0.1, "en", QStringLiteral("0.1")},
        {1234.25, "en", QStringLiteral("1,234.25")},
        {-2, "en", QStringLiteral("-2.0")},
        // Where the shortest general form would switch to an exponent.
        {100000, "en", QStringLiteral("100,000.0")},
        {123456789012, "en", QStringLiteral("123,456,789,012.0")},
        {0.0001, "en", QStringLiteral("0.0001")},
        {0.00012, "en", QStringLiteral("0.00012")},
        {1e-7, "en", QStringLiteral("0.0000001")},
        {1e21, "en", QStringLiteral("1,000,000,000,000,000,000,000.0")},
        {12.5, "de", QStringLiteral("12,5")},
        {3, "de", QStringLiteral("3,0")},
        {1234.25, "de", QStringLiteral("1.234,25")},
        {100000, "de", QStringLiteral("100.000,0")},
        {12.5, "ar", QStringLiteral("١٢٫٥")},
        {3, "fa", QStringLiteral("۳٫۰")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.earn << " in " << c.language);
        // Each case sets its own locale, so the case order does not matter and the formatter
        // passed in always matches the language under test.
        _texts.setLocale(AppLocale(QString::fromLatin1(c.language)));
        EXPECT_EQ(Referral::bonusText(c.earn, S::of(&_texts).numbers()), c.text);
    }
}

TEST_F(ReferralTest, AFriendsCodeIsSentAsItsDigitsAndAnythingElseIsRefusedFirst) {
    // One empty-object reply answers every POST, so each code that gets through counts as a
    // success.
    answer(kEnterCode, Json::object(), "POST");
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {"12", 12},
        {" 12 ", 12},
        {"0012", 12},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"12abc", std::nullopt},
        {"1 2", std::nullopt},
        {"1.5", std::nullopt},
        // The refusal asks for digits: a sign is none.
        {"-5", std::nullopt},
        {"+7", std::nullopt},
        {"99999999999999999999", std::nullopt},
        // No account has the number 0, which the backend called submitted all the same.
        {"0", std::nullopt},
        {"0000", std::nullopt},
        {" 00 ", std::nullopt},
        {"01", 1},
        // Typed in the language's own digits: the same number.
        {"٤٧١١", 4711},
        {"۴۷۱۱", 4711},
        {" ०१२ ", 12},
        {"１２", 12},
        {"٠٠", std::nullopt},
        // A superscript two is no digit of a number.
        {"1²", std::nullopt},
        {"٤.٥", std::nullopt},
    };
    // The test sets no locale, so this is the default text, checked word for word as English after
    // the loop.
    const QString refusal = S::of(&_texts).invitationCodeMustBeDigits();
    for (const auto& [field, number] : cases) {
        SCOPED_TRACE(field);
        _toasts.clear();
        // The request list and the loading counter grow across all cases, so each case is judged
        // by its own difference from these starting values.
        const qsizetype before = requestsTo(kEnterCode).size();
        const int loadingBefore = _shell.loadingShown;
        runTask(Referral::submitFriendCode(QString::fromUtf8(field)));
        // An accepted code sends exactly one request with the parsed number, toasts success and
        // shows loading once; a refused one sends nothing and shows no loading. For example, " 12
        // " and "0012" both become 12, while "0" is refused although it is all digits.
        if (number) {
            ASSERT_EQ(requestsTo(kEnterCode).size(), before + 1);
            EXPECT_EQ(requestsTo(kEnterCode).back().jsonBody(),
                      (test::StandInJson{{"userNumber", *number}}));
            EXPECT_EQ(_toasts, std::vector<QString>{QStringLiteral("Submit Successful!")});
            EXPECT_EQ(_shell.loadingShown, loadingBefore + 1);
        } else {
            EXPECT_EQ(requestsTo(kEnterCode).size(), before);
            EXPECT_EQ(_toasts, std::vector<QString>{refusal});
            EXPECT_EQ(_shell.loadingShown, loadingBefore);
        }
    }
    // Zero open loading overlays after every case means each one shown on an accepted submit was
    // closed again.
    EXPECT_EQ(_shell.loadingOpen, 0);
    EXPECT_EQ(refusal, QStringLiteral("Please enter the invitation code using digits only."));
}

TEST_F(ReferralTest, ARefusedCodeShowsTheServersMessage) {
    // The endpoint answers with an error, and its message reaches the toast unchanged; the loading
    // overlay must still be closed.
    refuse(kEnterCode, QStringLiteral("Invitation code not found"));
    runTask(Referral::submitFriendCode(QStringLiteral("404")));
    EXPECT_EQ(_toasts, std::vector<QString>{QStringLiteral("Invitation code not found")});
    EXPECT_EQ(_shell.loadingOpen, 0);
}

// Both toasts follow the language.
TEST_F(ReferralTest, TheCopiesPutTheCodeAndTheLinkOnTheClipboard) {
    // German is set so that the toasts prove they follow the interface language.
    _texts.setLocale(AppLocale(QStringLiteral("de")));
    const UserData user = account(83125407);

    Referral::copyInvitationCode(user, S::of(&_texts));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("83125407"));
    Referral::copyLink(user, S::of(&_texts));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Referral::link(user));
    EXPECT_EQ(_toasts, (std::vector<QString>{QStringLiteral("Erfolgreich kopiert"),
                                             QStringLiteral("Erfolgreich kopiert")}));

    // A user without a number copies an empty string, which replaces the link left there by the
    // previous copy.
    Referral::copyInvitationCode(account(std::nullopt), S::of(&_texts));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST_F(ReferralTest, TheQrImageReplacesTheFileInTheDocumentsFolder) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder must lie under the test's home, so the image is written there.
    ASSERT_TRUE(documents.startsWith(_home.home())) << documents.toStdString();
    EXPECT_EQ(Referral::qrImagePath(), QDir(documents).filePath(QStringLiteral("Tolvex_QR.png")));

    // Each write returns the path it wrote; the second write replaces the first file in place, as
    // the read-back of "second" shows.
    EXPECT_EQ(Referral::writeQrImage("first"), Referral::qrImagePath());
    EXPECT_EQ(Referral::writeQrImage("second"), Referral::qrImagePath());
    EXPECT_EQ(test::readFile(Referral::qrImagePath()), QByteArray("second"));
}

TEST_F(ReferralTest, AFolderThatCannotBeWrittenFailsWithItsPath) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder is removed and a plain file of the same name takes its place, so the
    // image's parent is no directory and the write has to fail.
    QDir(documents).removeRecursively();
    QFile blocker(documents);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The failure must surface as std::runtime_error whose message contains the target path; a
    // normal return fails the test.
    try {
        Referral::writeQrImage("png");
        ADD_FAILURE() << "the write went through";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(QString::fromUtf8(error.what()).indexOf(Referral::qrImagePath()), -1)
            << error.what();
    }
}

}  // namespace
}  // namespace tolvex
