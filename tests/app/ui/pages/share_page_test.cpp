/*
 * Tests the share page, signing in with an account JSON and showing the page on the test window.
 * The tests check several things: the link, code and counters, and the QR code as drawn and as
 * described to assistive tools. They also cover counters in each interface language and the QR
 * files written at set-up and on share. The rest covers the busy pointer and single share, the
 * copy buttons, the friend-code submit (refusal, trimming and non-ASCII digits), and centring
 * beside the sidebar strip.
 */
#include "ui/pages/share_page.h"

#include <QAccessible>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "common/product_site.h"
#include "controller/referral.h"
#include "support/ui/page_test_base.h"
#include "support/ui/qr_decode.h"
#include "ui/style/scale.h"
#include "ui/widget/elided_text.h"
#include "ui/widgets/page_parts.h"
#include "ui/widgets/qr_code_view.h"

namespace tolvex {
namespace share_page_test_ {
namespace {

using namespace std::chrono_literals;
using test::StandInJson;
using test::waitUntil;

// The submit test answers this with an empty object for POST and counts the requests sent to it.
constexpr char kEnterCode[] = "/v2/user/enter_share_code";
// userNumber becomes the code and the link's query, agentNum the referred counter "12" and earn
// the bonus "30.5".
const Json kAccount = {{"id", 7},    {"userNumber", 83125407}, {"role", "email"},
                       {"level", 1}, {"agentNum", 12},         {"earn", 30.5}};

class SharePageTest : public test::PageTestBase {
protected:
    // Signs in first, because the page is built from the signed-in user.
    SharePage* showShare(const Json& user = kAccount) {
        signIn(user);
        return show(new SharePage(*_user));
    }
    QString text(const char* name) const { return find<QLabel>(name)->text(); }
    // Computed from the user data independently of the page. For kAccount it is origin +
    // "/share?code=83125407".
    QString link() const { return Referral::link(_user->userData()); }
};

TEST_F(SharePageTest, ThePageShowsTheLinkItsCodeAndTheCounters) {
    showShare();
    EXPECT_EQ(link(), ProductSite::origin() + QStringLiteral("/share?code=83125407"));
    EXPECT_EQ(find<QrCodeView>("shareQrCode")->text(), link());
    // Decodes the grabbed pixels, so this checks what is drawn, not only the stored text.
    EXPECT_EQ(test::decodeQr(find("shareQrCode")->grab().toImage()), link());
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(find("shareQrCode"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    EXPECT_EQ(picture->text(QAccessible::Name), QStringLiteral("QR code of your invitation link"));
    EXPECT_EQ(find<ElidedText>("shareLink")->text(), link());
    EXPECT_EQ(text("shareCodeLabel"), QStringLiteral("My Invitation Code:"));
    EXPECT_EQ(text("shareCode"), QStringLiteral("83125407"));
    EXPECT_EQ(text("shareReferred"), QStringLiteral("12"));
    EXPECT_EQ(text("shareBonus"), QStringLiteral("30.5"));
}

TEST_F(SharePageTest, AnAccountWithoutNumberOrBonusShowsAnEmptyCodeAndZeros) {
    // No userNumber, agentNum or earn. The code is empty, referred reads "0" and the bonus keeps
    // one decimal, "0.0".
    showShare({{"id", 7}, {"role", "email"}, {"level", 0}});
    EXPECT_EQ(find<ElidedText>("shareLink")->text(),
              ProductSite::origin() + QStringLiteral("/share?code="));
    EXPECT_EQ(text("shareCode"), QString());
    EXPECT_EQ(text("shareReferred"), QStringLiteral("0"));
    EXPECT_EQ(text("shareBonus"), QStringLiteral("0.0"));
}

// The counters are numbers of the interface language: German writes the bonus "30,5", Arabic
// with its own digits. The invitation code is a code to type, in the digits it is typed with.
TEST_F(SharePageTest, TheCountersAreWrittenAsTheInterfaceLanguageWritesNumbers) {
    showShare({{"id", 7},
               {"userNumber", 83125407},
               {"role", "email"},
               {"level", 1},
               {"agentNum", 1234},
               {"earn", 1234.5}});
    struct Case {
        const char* language;
        QString referred;
        QString bonus;
    };
    // French groups with U+202F (narrow no-break space). Arabic uses its own digits and
    // separators.
    const Case cases[] = {
        {"de", QStringLiteral("1.234"), QStringLiteral("1.234,5")},
        {"fr", QStringLiteral("1\u202F234"), QStringLiteral("1\u202F234,5")},
        {"ar", QStringLiteral("١٬٢٣٤"), QStringLiteral("١٬٢٣٤٫٥")},
        {"en", QStringLiteral("1,234"), QStringLiteral("1,234.5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The locale changes on the scope, then a LanguageChange goes to the layers so the page
        // rewrites its labels. sendEvent is synchronous, so the texts can be read at once.
        _window->scope.setLocale(AppLocale(QString::fromLatin1(c.language)));
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&_window->layers, &change);
        EXPECT_EQ(text("shareReferred"), c.referred);
        EXPECT_EQ(text("shareBonus"), c.bonus);
        // The code is the same in every language.
        EXPECT_EQ(text("shareCode"), QStringLiteral("83125407"));
    }
}

// Nothing on screen comes from it; it is written once, when the page is built.
TEST_F(SharePageTest, TheSetUpWritesTheSmallSquareModuleCode) {
    signIn(kAccount);
    // The window is sized before the page is built, which is when the file is written.
    _window->layers.resize(980, 600);
    QCoreApplication::processEvents();
    show(new SharePage(*_user));
    // The file may not exist the moment show returns, so the test waits for it.
    ASSERT_TRUE(waitUntil([] { return QFileInfo::exists(Referral::qrImagePath()); }));
    const QImage image(Referral::qrImagePath());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), Scale::px(SharePage::kSetUpImageWidth));
    // Equal sides: the image is square.
    EXPECT_EQ(image.height(), image.width());
    EXPECT_EQ(test::decodeQrFile(Referral::qrImagePath()), link());
}

// The picture is drawn off the loop (bench/share_page_bench measures the window's frames
// meanwhile) under a busy pointer. A loading toast over the window ate the clicks made while it
// waited without a word: they reach what they are made on, and a second tap on the button adds
// no second share.
TEST_F(SharePageTest, SharingWritesTheLargeCodeAndOffersItAtTwoThirdsOfTheWindow) {
    showShare();
    // No loading overlay is opened; the pointer turns busy instead.
    click("shareQrButton");
    EXPECT_EQ(_shell.loadingShown, 0);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // A click made while the picture is drawn still reaches its button.
    click("shareCopyCode");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("83125407"));
    // A second share while the first is pending; size() == 1 below shows it adds nothing.
    click("shareQrButton");

    const auto& shared = _platform.record().shared;
    // Drawing the large code off the loop can take a while, hence the long wait.
    ASSERT_TRUE(waitUntil([&shared] { return !shared.empty(); }, 30s));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].first, Referral::qrImagePath());
    const QSize window = _window->layers.size();
    // Left two thirds of the window, with integer division: a width of 1000 gives 666.
    EXPECT_EQ(shared[0].second, QRect(0, 0, window.width() * 2 / 3, window.height()));
    const QImage image(shared[0].first);
    EXPECT_EQ(image.size(), QSize(SharePage::kShareImagePixels, SharePage::kShareImagePixels));
    EXPECT_EQ(test::decodeQrFile(shared[0].first), link());
    // One toast only, from the copy; the share itself adds none.
    EXPECT_EQ(_toasts, std::vector<QString>{QStringLiteral("Copy successful")});

    // Once it has been offered, the button shares again.
    click("shareQrButton");
    ASSERT_TRUE(waitUntil([&shared] { return shared.size() == 2; }, 30s));
}

TEST_F(SharePageTest, AShareThatCannotWriteItsFileGivesThePointerBackAndOffersNothing) {
    // A file where the documents folder should be.
    const QString folder = QFileInfo(Referral::qrImagePath()).absolutePath();
    // Clears the folder so a plain file can take its path and writing into it fails.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    showShare();
    click("shareQrButton");

    // The failure shows only as this log line, so the test waits for it before checking the
    // pointer.
    ASSERT_TRUE(waitUntil(
        [this] { return !logLines(QStringLiteral("sharing the QR code failed")).isEmpty(); },
        30s));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(_platform.record().shared.empty());
}

TEST_F(SharePageTest, TheCopyActionsPutTheCodeAndTheLinkOnTheClipboard) {
    showShare();
    click("shareCopyCode");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("83125407"));
    click("shareCopyLink");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link());
    EXPECT_EQ(_toasts, (std::vector<QString>{QStringLiteral("Copy successful"),
                                             QStringLiteral("Copy successful")}));
}

TEST_F(SharePageTest, SubmitSendsTheFriendsCodeAndKeepsTheField) {
    showShare();
    // Answered before typing, so the one request sent later gets a reply.
    answer(kEnterCode, Json::object(), "POST");
    auto* field = find<QLineEdit>("shareFriendCode");
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Please Input"));
    // A screen reader hears what the field asks for, not its hint.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name),
              QStringLiteral("Your friend\u2019s invitation code"));
    field->setFocus();
    // Letters are refused on the spot, in the interface language, and the text stays.
    _window->scope.setLocale(AppLocale(QStringLiteral("de")));
    QTest::keyClicks(field, QStringLiteral("abc"));
    click("shareSubmit");
    ASSERT_TRUE(waitUntil([this] { return !_toasts.empty(); }));
    EXPECT_EQ(_toasts, std::vector<QString>{
                           QStringLiteral("Bitte den Einladungscode nur mit Ziffern eingeben.")});
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    // Refused input sends no request.
    EXPECT_TRUE(requestsTo(kEnterCode).isEmpty());
    // Back to English, so the later toasts compare in English.
    _window->scope.setLocale(AppLocale(QStringLiteral("en")));
    _toasts.clear();

    field->clear();
    // The spaces are trimmed from what is sent (4711) but kept in the field.
    QTest::keyClicks(field, QStringLiteral(" 4711 "));
    // Return sends the code as Submit does.
    QTest::keyClick(field, Qt::Key_Return);

    ASSERT_TRUE(waitUntil([this] { return !_toasts.empty(); }));
    ASSERT_EQ(requestsTo(kEnterCode).size(), 1);
    EXPECT_EQ(requestsTo(kEnterCode)[0].jsonBody(), (StandInJson{{"userNumber", 4711}}));
    EXPECT_EQ(_toasts, std::vector<QString>{QStringLiteral("Submit Successful!")});
    EXPECT_EQ(field->text(), QStringLiteral(" 4711 "));
    // No loading overlay is left open after the submit.
    EXPECT_EQ(_shell.loadingOpen, 0);

    // Typed in Persian digits, it is the same code, sent in ASCII digits.
    _toasts.clear();
    field->clear();
    for (const QChar digit : QStringLiteral("\u06F4\u06F7\u06F1\u06F2")) {
        // Each digit goes as the key's text, since no Qt key code stands for it.
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(digit), Qt::NoModifier);
    }
    EXPECT_EQ(field->text(), QStringLiteral("\u06F4\u06F7\u06F1\u06F2"));
    click("shareSubmit");
    ASSERT_TRUE(waitUntil([this] { return requestsTo(kEnterCode).size() == 2; }));
    // Each digit counts as its ASCII value, so the four digits typed give 4712.
    EXPECT_EQ(requestsTo(kEnterCode)[1].jsonBody(), (StandInJson{{"userNumber", 4712}}));
    ASSERT_TRUE(waitUntil([this] { return !_toasts.empty(); }));
}

// In the app's window the page sits beside the collapsed sidebar's strip, where its view is only
// a little wider than the wide parts.
TEST_F(SharePageTest, BesideTheCollapsedSidebarNothingScrollsSideways) {
    signIn(kAccount);
    _window->layers.resize(500, 700);
    QCoreApplication::processEvents();
    // A 200-unit spacing stands for the collapsed sidebar's strip; the page takes the rest of the
    // 500-pixel row.
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(qRound(Scale::u(200)));
    row->addWidget(new SharePage(*_user), 1);
    show(holder, {500, 700});

    auto* scroll = find<QScrollArea>("shareScroll");
    const QWidget* view = scroll->viewport();
    // The content is no wider than the viewport, so the horizontal bar has no range.
    EXPECT_LE(scroll->widget()->width(), view->width());
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    for (const char* name : {"shareIntro", "shareQrCode", "shareQrButton", "shareCounters",
                             "shareFriendBox", "shareLinkBox"}) {
        SCOPED_TRACE(name);
        const QWidget* part = find(name);
        // Margins on both sides. A difference of 1 is allowed for an odd pixel left over.
        const int left = part->mapTo(view, QPoint(0, 0)).x();
        const int right = view->width() - (left + part->width());
        EXPECT_GE(left, 0);
        EXPECT_GE(right, 0);
        EXPECT_LE(std::abs(left - right), 1) << "centred";
    }
    // The button keeps its full wide width and is not squeezed to fit.
    EXPECT_EQ(find("shareQrButton")->width(), Scale::px(SharePage::kWideWidth));
}

}  // namespace
}  // namespace share_page_test_
}  // namespace tolvex
