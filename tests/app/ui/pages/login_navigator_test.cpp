#include "ui/pages/login_navigator.h"

#include <chrono>
#include <memory>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "controller/qrcode_controller.h"
#include "di/service_registry.h"
#include "generated/l10n.h"
#include "support/controllers/sign_in_test_base.h"
#include "support/qt_printers.h"
#include "support/ui/route_slide.h"
#include "support/ui/window_fixture.h"
#include "ui/pages/forgot_page.h"
#include "ui/pages/qrcode_page.h"
#include "ui/pages/sign_page.h"
#include "ui/web/web_view_window.h"
#include "ui/widget/spinner.h"
#include "ui/widgets/qr_code_view.h"

namespace tolvex {
namespace login_navigator_test_ {
namespace {

using namespace std::chrono_literals;
using test::ScriptedReply;
using test::StandInJson;
using test::waitUntil;

constexpr char kSendCode[] = "/v1/send_email_code";
constexpr char kForgot[] = "/v1/user/forget_password";
constexpr char kQrCode[] = "/v1/getLoginQrCode";
constexpr char kCheck[] = "/v1/checkLoginQrCode";
constexpr auto kPoll = 20ms;
constexpr auto kTick = 10ms;

// The login tab as the main page holds it, in a shown window, with a user controller that
// already holds a guest session, against the stand-in backend.
class LoginNavigatorTest : public test::SignInTestBase {
protected:
    void SetUp() override {
        SignInTestBase::SetUp();
        _window = std::make_unique<test::WindowFixture>();
        _tab = new LoginNavigator({.codeCountdownTick = kTick, .qrPollPeriod = kPoll});
        _window->navigator().setRoot(_tab);
    }
    void TearDown() override {
        _window.reset();
        SignInTestBase::TearDown();
    }

    RouteStack& routes() { return _tab->routes(); }
    template <typename T = QWidget>
    T* find(const char* name) {
        auto* found = routes().currentWidget()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // A click where the widget is, through the window, as a user's.
    void click(const char* name) {
        QWidget* target = find(name);
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isVisible()) << name;
        // Where a pending layout (a field shown or hidden) puts it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        _window->clickAt(_window->centreOf(target));
    }
    void type(const char* name, const QString& text) {
        auto* field = find<QLineEdit>(name);
        ASSERT_NE(field, nullptr);
        field->setText(text);
    }
    // Past the slide of the page on top, so that clicks land on it.
    void settle() { ASSERT_TRUE(test::waitForSlide(routes())); }
    template <typename Page>
    Page* open(const QString& route, const QVariantMap& arguments = {}) {
        auto* page = qobject_cast<Page*>(routes().push(route, arguments));
        settle();
        return page;
    }

    std::unique_ptr<test::WindowFixture> _window;
    LoginNavigator* _tab = nullptr;
};

TEST_F(LoginNavigatorTest, TheEntryPageLeadsToTheFourRoutesAndNoOther) {
    EXPECT_EQ(routes().currentRouteName(), QStringLiteral("/"));
    try {
        routes().push(QStringLiteral("/login/nowhere"));
        ADD_FAILURE() << "an unknown route was built";
    } catch (const InvalidRouteException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid route: /login/nowhere"));
    }

    struct Case {
        const char* button;
        const char* route;
        bool registration;
    };
    for (const Case& c : {Case{"signIn", "/login/sign", false}, Case{"signUp", "/login/sign", true},
                          Case{"qrCodeLogin", "/login/qrcode", false}}) {
        SCOPED_TRACE(c.button);
        answer(kQrCode, {{"checkToken", "t"}, {"url", "https://tolvex.com/qr/t"}});
        answer(kCheck, {{"isExpired", false}});
        click(c.button);
        EXPECT_EQ(routes().currentRouteName(), QString::fromLatin1(c.route));
        settle();
        if (auto* sign = qobject_cast<SignPage*>(routes().currentWidget())) {
            // The page reads its route's argument shortly after it opens, long before its
            // slide has ended.
            EXPECT_EQ(sign->isRegistration(), c.registration);
        }
        click("back");
        EXPECT_EQ(routes().currentRouteName(), QStringLiteral("/"));
    }
    auto* forgot = open<SignPage>(QStringLiteral("/login/sign"));
    ASSERT_NE(forgot, nullptr);
    click("forgotPassword");
    EXPECT_EQ(routes().currentRouteName(), QStringLiteral("/forgot"));
}

// The address comes first, in both modes and whatever the passwords (a blank one was sent as it
// was, an empty one reported as a password too short), then the confirmation, then the length;
// the address goes out trimmed.
TEST_F(LoginNavigatorTest, TheSignPageChecksTheEmailThenTheConfirmationThenTheLengthThenSends) {
    const S texts = S::of(&_texts);
    const QString address = QStringLiteral("a@b.c");
    const QString noAddress = texts.pleaseEnterYourEmailAddress();
    const QString mismatch = texts.passwordAndConfirmationPasswordDoNotMatch();
    const QString tooShort = texts.passwordMustBeAtLeast8Characters();
    struct Case {
        const char* name;
        bool registration;
        QString email;
        QString password;
        QString confirmation;
        QString toast;  // none: sent
        const char* loginType;
        // Sent by Return in that field rather than by the button.
        const char* returnIn = nullptr;
    };
    const Case cases[] = {
        {"no address, short password", false, QString(), QStringLiteral("abc"), QString(),
         noAddress, nullptr},
        {"no address, mismatch", true, QString(), QStringLiteral("abcdefgh"), QStringLiteral("x"),
         noAddress, nullptr},
        {"an address of blanks", false, QStringLiteral("   "), QStringLiteral("abcdefgh"),
         QString(), noAddress, nullptr, "signPassword"},
        {"an address of a line break", false, QStringLiteral("\n"), QStringLiteral("abcdefgh"),
         QString(), noAddress, nullptr},
        {"mismatch of five", true, address, QStringLiteral("abcde"), QStringLiteral("abcdf"),
         mismatch, nullptr, "signConfirm"},
        {"seven, registering", true, address, QStringLiteral("abcdefg"), QStringLiteral("abcdefg"),
         tooShort, nullptr},
        {"seven, signing in", false, address, QStringLiteral("abcdefg"), QString(), tooShort,
         nullptr},
        {"empty", false, address, QString(), QString(), tooShort, nullptr},
        // Seven characters, eight UTF-16 units.
        {"seven with an emoji", false, address, QStringLiteral("abcdef\U0001F600"), QString(),
         tooShort, nullptr},
        {"eight, signing in", false, address, QStringLiteral("abcdefgh"), QString(), QString(),
         "email"},
        {"eight, signing in by Return, blanks around the address", false,
         QStringLiteral("  a@b.c "), QStringLiteral("abcdefgh"), QString(), QString(), "email",
         "signPassword"},
        {"eight, registering", true, address, QStringLiteral("abcdefgh"),
         QStringLiteral("abcdefgh"), QString(), "regEmail"},
        {"eight, registering by Return, blanks before the address", true, QStringLiteral(" a@b.c"),
         QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh"), QString(), "regEmail",
         "signEmail"},
    };
    auto* page = open<SignPage>(QStringLiteral("/login/sign"));
    ASSERT_NE(page, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _toasts.clear();
        page->setRegistration(c.registration);
        type("signEmail", c.email);
        type("signPassword", c.password);
        type("signConfirm", c.confirmation);
        const qsizetype before = requestsTo(kLogin).size();
        const qsizetype signInsBefore = c.loginType ? signIns({c.loginType}).size() : 0;
        if (c.returnIn != nullptr) {
            QTest::keyClick(find<QLineEdit>(c.returnIn), Qt::Key_Return);
        } else {
            click("signMain");
        }
        if (!c.toast.isEmpty()) {
            EXPECT_EQ(_toasts, std::vector<QString>{c.toast});
            QTest::qWait(50);  // that no request comes only a time can show
            EXPECT_EQ(requestsTo(kLogin).size(), before);
            // A refused sign-in keeps the fields.
            EXPECT_EQ(find<QLineEdit>("signPassword")->text(), c.password);
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return signIns({c.loginType}).size() > signInsBefore; }));
        const StandInJson body = signIns({c.loginType}).back().jsonBody();
        EXPECT_EQ(body["account"], "a@b.c");
        EXPECT_EQ(body["password"], "abcdefgh");
        // Signed in: the fields are emptied.
        EXPECT_TRUE(waitUntil([&] { return find<QLineEdit>("signPassword")->text().isEmpty(); }));
        EXPECT_TRUE(find<QLineEdit>("signEmail")->text().isEmpty());
        EXPECT_TRUE(_toasts.empty());
    }
}

TEST_F(LoginNavigatorTest, TheModeTogglesInPlaceAndTheConfirmationKeepsItsText) {
    auto* page = open<SignPage>(QStringLiteral("/login/sign"),
                                {{QStringLiteral("type"), QStringLiteral("reg")}});
    ASSERT_TRUE(waitUntil([&] { return page->isRegistration(); }));
    type("signConfirm", QStringLiteral("kept-text"));
    click("signToggle");
    EXPECT_FALSE(page->isRegistration());
    EXPECT_FALSE(find("signConfirm")->isVisible());
    EXPECT_TRUE(find("forgotPassword")->isVisible());
    EXPECT_EQ(routes().currentRouteName(), QStringLiteral("/login/sign"));
    click("signToggle");
    EXPECT_TRUE(find("signConfirm")->isVisible());
    EXPECT_EQ(find<QLineEdit>("signConfirm")->text(), QStringLiteral("kept-text"));
}

TEST_F(LoginNavigatorTest, TheCodeButtonChecksTheEmailCountsDownAndStopsWithItsPage) {
    const QString sendCode = S::of(&_texts).sendCode();
    auto* page = open<ForgotPage>(QStringLiteral("/forgot"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->codeLabel(), sendCode);

    // Empty or blank, no address: nothing is sent and no countdown starts.
    for (const QString& blank : {QString(), QStringLiteral("   ")}) {
        _toasts.clear();
        type("forgotEmail", blank);
        click("forgotCodeButton");
        EXPECT_EQ(_toasts, std::vector<QString>{S::of(&_texts).pleaseEnterYourEmailAddress()});
        EXPECT_FALSE(page->isCountingDown());
    }
    _toasts.clear();
    type("forgotEmail", QStringLiteral(" a@b.c "));

    // A refused send shows why and keeps "Send Code".
    refuse(kSendCode, QStringLiteral("Too many codes today"));
    click("forgotCodeButton");
    ASSERT_TRUE(waitUntil([&] { return _toasts.size() == 1; }));
    EXPECT_EQ(_toasts[0], QStringLiteral("Too many codes today"));
    EXPECT_EQ(page->codeLabel(), sendCode);
    EXPECT_FALSE(page->isCountingDown());

    // Accepted: 60 at once, then down a step per tick, "Send Code" again after 61 ticks. A
    // screen reader hears what the button is all along and, while it counts, the seconds left.
    answer(kSendCode, nullptr);
    QStringList labels;
    QStringList spoken;
    QAccessibleInterface* button =
        QAccessible::queryAccessibleInterface(find("forgotCodeButton"));
    QObject::connect(page, &ForgotPage::codeLabelChanged, [&](const QString& label) {
        labels.append(label);
        spoken.append(button->text(QAccessible::Name) + u'|' +
                      button->text(QAccessible::Description));
    });
    click("forgotCodeButton");
    ASSERT_TRUE(waitUntil([&] { return page->codeLabel() == u"60"; }));
    EXPECT_TRUE(page->isCountingDown());
    click("forgotCodeButton");  // while it counts: nothing
    ASSERT_TRUE(waitUntil([&] { return page->codeLabel() == sendCode; }));
    EXPECT_FALSE(page->isCountingDown());
    QStringList expected;
    QStringList expectedSpoken;
    for (int count = 60; count >= 0; --count) {
        expected.append(QString::number(count));
        expectedSpoken.append(sendCode + QStringLiteral("|Seconds until a new code: ") +
                              QString::number(count));
    }
    expected.append(sendCode);
    expectedSpoken.append(sendCode + u'|');
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(spoken, expectedSpoken);
    const auto sends = requestsTo(kSendCode);
    EXPECT_EQ(sends.size(), 2);
    EXPECT_EQ(sends.back().jsonBody(), (StandInJson{{"email", "a@b.c"}}));

    // Leaving the page while it counts ends the countdown with the page.
    click("forgotCodeButton");
    ASSERT_TRUE(waitUntil([&] { return page->codeLabel() == u"58"; }));
    const QPointer<ForgotPage> left(page);
    click("back");
    ASSERT_TRUE(waitUntil([&] { return left.isNull(); }));
    auto* again = open<ForgotPage>(QStringLiteral("/forgot"));
    EXPECT_EQ(again->codeLabel(), sendCode);
    EXPECT_FALSE(again->isCountingDown());

    // A change of language while it counts is heard at once.
    type("forgotEmail", QStringLiteral("a@b.c"));
    click("forgotCodeButton");
    ASSERT_TRUE(waitUntil([&] { return again->isCountingDown(); }));
    _window->scope.setLocale(AppLocale(QStringLiteral("de")));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&_window->layers, &change);
    button = QAccessible::queryAccessibleInterface(find("forgotCodeButton"));
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Code senden"));
    EXPECT_EQ(button->text(QAccessible::Description),
              QStringLiteral("Sekunden bis zu einem neuen Code: ") + again->codeLabel());

    // In Arabic the button counts in the language's digits, the ones its description says.
    ASSERT_TRUE(waitUntil([&] { return !again->isCountingDown(); }));
    _window->scope.setLocale(AppLocale(QStringLiteral("ar")));
    QCoreApplication::sendEvent(&_window->layers, &change);
    button = QAccessible::queryAccessibleInterface(find("forgotCodeButton"));
    QStringList arabic;
    const QObject heard;
    QObject::connect(again, &ForgotPage::codeLabelChanged, &heard, [&](const QString& label) {
        arabic.append(label + u'|' + button->text(QAccessible::Description));
    });
    click("forgotCodeButton");
    ASSERT_TRUE(waitUntil([&] { return !arabic.isEmpty(); }));
    EXPECT_TRUE(arabic.front().startsWith(QStringLiteral("\u0666\u0660|")));
    EXPECT_TRUE(arabic.front().endsWith(QStringLiteral("\u0666\u0660")));
}

// Submit holds the fields to the sign-up's rules before anything is sent: the backend took an
// empty form only to refuse it and set a password of one character.
TEST_F(LoginNavigatorTest, TheRecoveryChecksItsFieldsAsTheSignUpDoesThenSendsThemTrimmed) {
    const S texts = S::of(&_texts);
    struct Case {
        const char* name;
        QString email;
        QString code;
        QString password;
        QString toast;
    };
    const QString address = QStringLiteral("demo@tolvex.example");
    const QString longEnough = QStringLiteral("longpassword");
    const Case cases[] = {
        {"all empty", QString(), QString(), QString(), texts.pleaseEnterYourEmailAddress()},
        {"blank address", QStringLiteral("   "), QStringLiteral("246810"), longEnough,
         texts.pleaseEnterYourEmailAddress()},
        {"no code", address, QString(), longEnough,
         texts.pleaseEnterTheVerificationCodeFromTheEmail()},
        {"blank code", address, QStringLiteral("  "), longEnough,
         texts.pleaseEnterTheVerificationCodeFromTheEmail()},
        {"one character", address, QStringLiteral("246810"), QStringLiteral("x"),
         texts.passwordMustBeAtLeast8Characters()},
        {"seven with an emoji", address, QStringLiteral("246810"),
         QStringLiteral("abcdef\U0001F600"), texts.passwordMustBeAtLeast8Characters()},
    };
    open<SignPage>(QStringLiteral("/login/sign"));
    open<ForgotPage>(QStringLiteral("/forgot"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _toasts.clear();
        type("forgotEmail", c.email);
        type("forgotCode", c.code);
        type("forgotNewPassword", c.password);
        click("forgotSubmit");
        EXPECT_EQ(_toasts, std::vector<QString>{c.toast});
        EXPECT_EQ(_shell.loadingShown, 0);
    }
    QTest::qWait(50);  // that no request comes only a time can show
    EXPECT_TRUE(requestsTo(kForgot).isEmpty());

    // A form that keeps the rules goes out trimmed, all but the password; the backend's refusal
    // is shown and the page stays.
    _toasts.clear();
    refuse(kForgot, QStringLiteral("Wrong code"));
    type("forgotEmail", QStringLiteral(" demo@tolvex.example "));
    type("forgotCode", QStringLiteral(" 246810 "));
    type("forgotNewPassword", QStringLiteral(" new-pass "));
    click("forgotSubmit");
    ASSERT_TRUE(waitUntil([&] { return !_toasts.empty(); }));
    EXPECT_EQ(_toasts, std::vector<QString>{QStringLiteral("Wrong code")});
    ASSERT_EQ(requestsTo(kForgot).size(), 1);
    EXPECT_EQ(requestsTo(kForgot)[0].jsonBody(), (StandInJson{{"email", "demo@tolvex.example"},
                                                              {"password", " new-pass "},
                                                              {"code", "246810"}}));
    EXPECT_EQ(routes().currentRouteName(), QStringLiteral("/forgot"));
    EXPECT_EQ(_shell.loadingShown, 1);
    EXPECT_EQ(_shell.loadingOpen, 0);

    // Return sends the form as Submit does; accepted, the page goes back.
    answer(kForgot, nullptr);
    QTest::keyClick(find<QLineEdit>("forgotNewPassword"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return routes().currentRouteName() == u"/login/sign"; }));
    EXPECT_EQ(_toasts.back(), texts.passwordRecoverySuccessful());
    EXPECT_EQ(requestsTo(kForgot).size(), 2);
    EXPECT_EQ(_shell.loadingOpen, 0);
}

TEST_F(LoginNavigatorTest, TheQrPageShowsItsStatesAndLeavingItEndsThePoll) {
    _backend.route(kQrCode, {ScriptedReply::envelope(nullptr, 1, QStringLiteral("busy")),
                             ScriptedReply::envelope({{"checkToken", "check-9"},
                                                      {"url", "https://tolvex.com/qr/check-9"}})
                                 .after(100ms)});
    answer(kCheck, {{"isExpired", false}});
    auto* page = open<QrcodePage>(QStringLiteral("/login/qrcode"));
    ASSERT_NE(page, nullptr);
    QrCodeController* controller = ServiceRegistry::instance().find<QrCodeController>();
    ASSERT_EQ(controller, page->controller());
    ASSERT_TRUE(waitUntil([&] { return find("qrRefresh")->isVisible(); }));
    EXPECT_TRUE(find("qrShade")->isVisible());
    EXPECT_FALSE(find("qrSpinner")->isVisible());
    EXPECT_FALSE(find<QrCodeView>("qrCode")->hasCode());

    click("qrRefresh");
    ASSERT_TRUE(waitUntil([&] { return find<QrCodeView>("qrCode")->hasCode(); }));
    EXPECT_EQ(find<QrCodeView>("qrCode")->text(), QStringLiteral("https://tolvex.com/qr/check-9"));
    EXPECT_FALSE(find("qrShade")->isVisible());
    // A screen reader hears a picture, named for what it is for (a drawn widget is nothing to
    // it otherwise).
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(find("qrCode"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    EXPECT_EQ(picture->text(QAccessible::Name), QStringLiteral("QR code for signing in"));
    ASSERT_TRUE(waitUntil([&] { return requestsTo(kCheck).size() >= 2; }));

    // Another tab of the main window: the page is hidden and its code not polled (that a
    // paused poll sends nothing is the controller's own test), until the page shows again.
    _tab->hide();
    EXPECT_FALSE(controller->isPolling());
    _tab->show();
    EXPECT_TRUE(controller->isPolling());
    const qsizetype checks = requestsTo(kCheck).size();
    ASSERT_TRUE(waitUntil([&] { return requestsTo(kCheck).size() > checks; }));

    // Leaving the page ends the poll with its controller.
    const QPointer<QrcodePage> left(page);
    const QPointer<QrCodeController> leftController(controller);
    click("back");
    ASSERT_TRUE(waitUntil([&] { return left.isNull(); }));
    EXPECT_EQ(ServiceRegistry::instance().find<QrCodeController>(), nullptr);
    EXPECT_TRUE(leftController.isNull());
}

TEST_F(LoginNavigatorTest, TheQrPageSpinsWhileTheCodeLoads) {
    _backend.route(kQrCode,
                   {ScriptedReply::envelope({{"checkToken", "t"}, {"url", "u"}}).after(1000ms)});
    answer(kCheck, {{"isExpired", false}, {"userId", 123}});
    open<QrcodePage>(QStringLiteral("/login/qrcode"));
    EXPECT_TRUE(find("qrShade")->isVisible());
    EXPECT_TRUE(find("qrSpinner")->isVisible());
    EXPECT_FALSE(find("qrRefresh")->isVisible());
    // Approved: one sign-in, and the page stays with the used code.
    ASSERT_TRUE(waitUntil([&] { return !signIns({"qrcode"}).isEmpty(); }));
    EXPECT_EQ(routes().currentRouteName(), QStringLiteral("/login/qrcode"));
    EXPECT_FALSE(find("qrShade")->isVisible());
}

// The screen tests find no web-view module beside them, as a build without Qt WebEngine has
// none; the web test (tests/web/) loads it.
TEST_F(LoginNavigatorTest, WithoutAWebViewTheProviderButtonsSaySo) {
    ASSERT_FALSE(WebViewWindow::isAvailable());
    click("continueWithGoogle");
    click("continueWithApple");
    const QString unavailable = S::of(&_texts).webSignInNotAvailable();
    EXPECT_EQ(_toasts, (std::vector<QString>{unavailable, unavailable}));
    EXPECT_FALSE(WebViewWindow::isOpen());
    EXPECT_EQ(logText().count(u"web view unavailable: the web-view module"), 2);
}

// A language change relabels the pages that stand where they stand (the contact sheets show
// each page in every language).
TEST_F(LoginNavigatorTest, ALanguageChangeRelabelsTheStandingPagesInPlace) {
    auto* sign = open<SignPage>(QStringLiteral("/login/sign"));
    ASSERT_NE(sign, nullptr);
    for (const char* language : {"ar", "fr"}) {
        SCOPED_TRACE(language);
        _texts.setLocale(AppLocale(QString::fromLatin1(language)));
        QApplication::setLayoutDirection(_texts.layoutDirection());
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&_window->layers, &change);
        const S texts = S::of(&_texts);
        EXPECT_EQ(find<QAbstractButton>("signMain")->text(), texts.signIn());
        EXPECT_EQ(find<QLineEdit>("signEmail")->placeholderText(), texts.email());
        EXPECT_EQ(find<QAbstractButton>("forgotPassword")->text(), texts.forgotPassword());
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
    routes().pop();
    settle();
    // The entry page speaks French now.
    EXPECT_EQ(find<QAbstractButton>("signIn")->text(), S::of(&_texts).signIn());
    EXPECT_NE(find<QAbstractButton>("signIn")->text(), QStringLiteral("Sign In"));
}

}  // namespace
}  // namespace login_navigator_test_
}  // namespace tolvex
