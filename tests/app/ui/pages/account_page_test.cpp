/*
 * Tests the account tab. Its main page is checked for free, premium and sparse accounts and must
 * follow changes to the user controller; the tab routes to device management and password change
 * and refuses other routes; sign-out and account deletion ask through an alert first. The password
 * change is traced from end to end: two fields are checked, a code is mailed, and the recovery
 * form finishes the change. Each case signs in with JSON user data through the page test base and
 * shows a new AccountNavigator on the controller that results; requests to the backend are
 * recorded, so cases count and read them, and toasts and the loading state are read from the
 * base's records.
 */
#include "ui/pages/account_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include "support/ui/page_test_base.h"
#include "support/ui/route_slide.h"
#include "ui/nav/route_stack.h"
#include "ui/style/colors.h"
#include "ui/widget/filled_button.h"
#include "ui/widget/page_title_bar.h"

namespace tolvex {
namespace account_page_test_ {
namespace {

using test::StandInJson;
using test::waitUntil;

// Backend paths the cases count recorded requests to and set answers or refusals for.
constexpr char kSendCode[] = "/v1/send_email_code";
constexpr char kRecover[] = "/v1/user/forget_password";

// A registered premium account: level 1 with a number, an e-mail address and an expiry time.
const Json kRegistered = {{"id", 7},
                          {"eid", 9},
                          {"userNumber", 83125407},
                          {"role", "email"},
                          {"level", 1},
                          {"email", "ana@example.com"},
                          {"expireTime", 1767225600000}};

class AccountPageTest : public test::PageTestBase {
protected:
    // Signs in with the given user and sessions first, so the navigator is built on a controller
    // that already holds them.
    AccountNavigator* showAccount(const Json& user, const Json& sessions = Json::array()) {
        signIn(user, sessions);
        return show(new AccountNavigator(*_user));
    }
    QString text(const char* label) const { return find<QLabel>(label)->text(); }
    QList<test::RecordedRequest> logins() const { return requestsTo(kLogin); }

    // Cancel sends nothing: the one sign-in request that arrives is the one after OK.
    void expectAsksThenSignsIn(const char* button, const char* title, const char* message,
                               const char* loginType) {
        showAccount(kRegistered);
        // The sign-in path is given its answer before any click; the cases then count the requests
        // that reach it.
        answer(kLogin, {{"token", "next-token"}, {"role", "guest"}}, "POST");

        // The same control is clicked four times: Cancel, Return, Esc and OK, and only the last
        // may send anything.
        click(button);
        Alert* alert = openAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QString::fromUtf8(title));
        EXPECT_EQ(alert->informativeText(), QString::fromUtf8(message));
        EXPECT_EQ(alert->findChild<QAbstractButton*>(QStringLiteral("alertOk"))->text(),
                  QStringLiteral("Ok"));
        EXPECT_EQ(alert->findChild<QAbstractButton*>(QStringLiteral("alertCancel"))->text(),
                  QStringLiteral("Cancel"));
        // The first alert is cancelled with its Cancel button.
        answerAlert(false);
        // The question comes before a step that cannot be undone: Return cancels, as Esc does.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            click(button);
            pressInAlert(key);
        }
        click(button);
        answerAlert(true);

        // Waits both for the request and for the loading toast to close, so the count that follows
        // is final.
        ASSERT_TRUE(waitUntil([this] { return !logins().isEmpty() && _shell.loadingOpen == 0; }));
        ASSERT_EQ(logins().size(), 1);
        // The request's loginType tells which of the two actions was taken.
        EXPECT_EQ(logins()[0].jsonBody()["loginType"], loginType);
    }
};

TEST_F(AccountPageTest, AFreeAccountShowsItsPlanInGreyAndExpired) {
    Json user = kRegistered;
    // Level 0 turns the same account into a free one.
    user["level"] = 0;
    showAccount(user);
    EXPECT_EQ(text("accountPlan"), QStringLiteral("Free Account"));
    EXPECT_EQ(find<QLabel>("accountPlan")->palette().color(QPalette::WindowText),
              QColor::fromRgba(colors::kTextSecondary));
    // A free account reads Expired, even though this user data still carries an expiry time.
    EXPECT_EQ(text("accountExpiry"), QStringLiteral("Expire Time: Expired"));
    EXPECT_TRUE(find("accountUpgrade")->isVisible());
}

TEST_F(AccountPageTest, ALevelOneAccountIsPremiumInGreenWithItsExpiryDate) {
    showAccount(kRegistered);
    EXPECT_EQ(text("accountPlan"), QStringLiteral("Premium Account"));
    EXPECT_EQ(find<QLabel>("accountPlan")->palette().color(QPalette::WindowText),
              QColor::fromRgba(colors::kAccent));
    // The expected date comes from the controller's own formatting of expireTime rather than from
    // a fixed string.
    const QString expiry = _user->userData().getExpireTime();
    EXPECT_NE(expiry, QStringLiteral("Expired"));
    EXPECT_EQ(text("accountExpiry"), QStringLiteral("Expire Time: ") + expiry);
    // Upgrading stays on offer to a premium account.
    EXPECT_TRUE(find("accountUpgrade")->isVisible());
}

TEST_F(AccountPageTest, AnAccountWithoutNumberOrEmailShowsZeroAndAnEmptyAddress) {
    // With userNumber, email and sessions missing, the page shows 0, an empty address and no
    // devices.
    showAccount({{"id", 7}, {"role", "email"}, {"level", 0}});
    EXPECT_EQ(text("accountNumber"), QStringLiteral("ID: 0"));
    EXPECT_EQ(text("accountEmail"), QStringLiteral("Email: "));
    EXPECT_EQ(text("deviceCount"), QStringLiteral("Total Device: 0"));
}

TEST_F(AccountPageTest, ThePageFollowsTheControllerAndTheUpgradeOpensTheTopUpPage) {
    // Two sessions, each with a device, make the device count 2.
    showAccount(kRegistered, Json::array({{{"device", {{"eid", 9}}}}, {{"device", {{"eid", 5}}}}}));
    EXPECT_EQ(text("accountNumber"), QStringLiteral("ID: 83125407"));
    EXPECT_EQ(text("accountEmail"), QStringLiteral("Email: ana@example.com"));
    EXPECT_EQ(text("deviceCount"), QStringLiteral("Total Device: 2"));

    // A change made through the controller updates the label with no fresh showing of the page.
    UserData changed = _user->userData();
    changed.userNumber = 42;
    _user->setUserData(changed);
    EXPECT_EQ(text("accountNumber"), QStringLiteral("ID: 42"));

    click("accountUpgrade");
    EXPECT_TRUE(waitUntil([this] { return requestsTo(kWebToken).size() == 1; }));
}

TEST_F(AccountPageTest, TheTabRoutesToItsPagesAndBackAndRefusesOtherNames) {
    AccountNavigator* tab = showAccount(kRegistered);
    RouteStack& routes = tab->routes();
    EXPECT_EQ(routes.currentRouteName(), QStringLiteral("/"));

    click("accountDeviceManage");
    EXPECT_EQ(routes.currentRouteName(), QStringLiteral("/deviceManage"));
    // The back button of the pushed page pops back to the root route.
    routes.currentWidget()->findChild<QAbstractButton*>(QStringLiteral("back"))->click();
    EXPECT_EQ(routes.currentRouteName(), QStringLiteral("/"));

    click("accountChangePassword");
    EXPECT_EQ(routes.currentRouteName(), QStringLiteral("/changePwd"));

    try {
        // Only the tab's own routes are registered, so this push throws and the current route
        // stays.
        routes.push(QStringLiteral("/settings"));
        ADD_FAILURE() << "an unknown route was pushed";
    } catch (const InvalidRouteException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid route: /settings"));
    }
    EXPECT_EQ(routes.currentRouteName(), QStringLiteral("/changePwd"));
}

TEST_F(AccountPageTest, SignOutAsksFirstAndActsOnlyOnOk) {
    // Sign-out asks with an empty message, sends loginType logout and leaves the main page in
    // place.
    expectAsksThenSignsIn("accountExitLogin", "Are you sure you want to Exit out?", "", "logout");
    EXPECT_EQ(_shell.mainPageReplacements, 0);
}

TEST_F(AccountPageTest, DeletionAsksFirstAndActsOnlyOnOk) {
    expectAsksThenSignsIn("accountDelete", "Tips", "Are you sure you want to delete your account?",
                          "delete");
    // Deletion ends with the main page replaced, once, after the sign-in request.
    EXPECT_TRUE(waitUntil([this] { return _shell.mainPageReplacements == 1; }));
}

// The backend sets a password only through the recovery by e-mail code: Confirm checks the new
// password twice, has a code mailed to the account and hands the password on to the recovery
// form, whose code then sets it. No field's text goes nowhere.
TEST_F(AccountPageTest, ChangingThePasswordChecksItTwiceThenTheMailedCodeSetsIt) {
    AccountNavigator* tab = showAccount(kRegistered);
    RouteStack& routes = tab->routes();
    click("accountChangePassword");
    ASSERT_EQ(routes.currentRouteName(), QStringLiteral("/changePwd"));
    ASSERT_TRUE(test::waitForSlide(routes));
    // No old-password field exists: the change needs only the new password and the mailed code.
    EXPECT_EQ(find("oldPassword"), nullptr);
    const char* fields[] = {"newPassword", "repeatPassword"};
    for (const char* name : fields) {
        auto* field = find<QLineEdit>(name);
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_EQ(field->placeholderText(), QStringLiteral("New password"));
        EXPECT_EQ(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field),
                  0x2022);
    }
    EXPECT_EQ(find<FilledButton>("changePwdConfirm")->text(), QStringLiteral("Confirm"));

    const QString mismatch = QStringLiteral("Password and confirmation password do not match");
    const QString tooShort = QStringLiteral("Password must be at least 8 characters");
    struct Case {
        const char* password;
        const char* repeated;
        const QString& toast;
    };
    // Cases in order: both empty is too short; one letter's difference mismatches; two unequal
    // short passwords report a mismatch, not length; equal 7-character passwords are too short; an
    // empty password with a filled repeat mismatches. So a mismatch is reported before length is
    // checked.
    for (const Case& c : {Case{"", "", tooShort}, Case{"correct horse", "correct horsE", mismatch},
                          Case{"short", "shorter", mismatch}, Case{"7 chars", "7 chars", tooShort},
                          Case{"", "correct horse", mismatch}}) {
        SCOPED_TRACE(c.password);
        _toasts.clear();
        find<QLineEdit>("newPassword")->setText(QString::fromUtf8(c.password));
        find<QLineEdit>("repeatPassword")->setText(QString::fromUtf8(c.repeated));
        click("changePwdConfirm");
        // Each attempt shows exactly its one toast and keeps the page.
        EXPECT_EQ(_toasts, std::vector<QString>{c.toast});
        EXPECT_EQ(routes.currentRouteName(), QStringLiteral("/changePwd"));
    }
    // No rejected attempt mailed a code.
    EXPECT_TRUE(requestsTo(kSendCode).isEmpty());

    // A refused mail keeps the page and its fields.
    refuse(kSendCode, QStringLiteral("Too many codes, try again later"));
    _toasts.clear();
    find<QLineEdit>("newPassword")->setText(QStringLiteral("correct horse"));
    find<QLineEdit>("repeatPassword")->setText(QStringLiteral("correct horse"));
    click("changePwdConfirm");
    // The toast and the closed loading toast together mark the end of the refused request.
    ASSERT_TRUE(waitUntil([this] { return !_toasts.empty() && _shell.loadingOpen == 0; }));
    EXPECT_EQ(_toasts, std::vector<QString>{QStringLiteral("Too many codes, try again later")});
    EXPECT_EQ(routes.currentRouteName(), QStringLiteral("/changePwd"));
    EXPECT_EQ(find<QLineEdit>("repeatPassword")->text(), QStringLiteral("correct horse"));

    // Return sends the form as Confirm does; the code goes to the account's address.
    answer(kSendCode, nullptr, "POST");
    QTest::keyClick(find<QLineEdit>("repeatPassword"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return routes.currentRouteName() == u"/forgot"; }));
    // The refused request and this one make two; the second carries the account's address.
    ASSERT_EQ(requestsTo(kSendCode).size(), 2);
    EXPECT_EQ(requestsTo(kSendCode)[1].jsonBody(), (StandInJson{{"email", "ana@example.com"}}));
    EXPECT_EQ(_shell.loadingOpen, 0);
    ASSERT_TRUE(test::waitForSlide(routes));

    // The form says what it is and where the code went, and asks for the code alone.
    QWidget* form = routes.currentWidget();
    EXPECT_EQ(form->findChild<PageTitleBar*>()->title(), QStringLiteral("Change Password"));
    EXPECT_EQ(find<QLabel>("forgotMailedTo")->text(),
              QStringLiteral("A verification code has been sent to your email address.\n"
                             "ana@example.com"));
    EXPECT_TRUE(find<QLabel>("forgotMailedTo")->isVisible());
    // The address is known, so its field is hidden and the label shows where the code went.
    EXPECT_FALSE(find<QLineEdit>("forgotEmail")->isVisible());
    EXPECT_FALSE(find<QLineEdit>("forgotNewPassword")->isVisible());
    EXPECT_TRUE(find<QLineEdit>("forgotCode")->isVisible());
    // The code is all that is left to type: its field holds the focus.
    EXPECT_TRUE(waitUntil([&] { return form->window()->focusWidget() == find("forgotCode"); }));
    // Just mailed: the code button waits before it mails another.
    EXPECT_EQ(find<QAbstractButton>("forgotCodeButton")->text(), QStringLiteral("60"));

    // Without the code nothing is sent.
    _toasts.clear();
    // With the code field empty, the form toasts and sends nothing.
    click("forgotSubmit");
    EXPECT_EQ(_toasts, std::vector<QString>{
                           QStringLiteral("Please enter the verification code from the email")});
    EXPECT_TRUE(requestsTo(kRecover).isEmpty());

    // A code the backend refuses is no success: its message shows and the form stays.
    refuse(kRecover, QStringLiteral("The verification code is wrong"));
    _toasts.clear();
    // Any code will do here, since the backend is set to refuse it.
    find<QLineEdit>("forgotCode")->setText(QStringLiteral("000000"));
    click("forgotSubmit");
    ASSERT_TRUE(waitUntil([this] { return !_toasts.empty() && _shell.loadingOpen == 0; }));
    EXPECT_EQ(_toasts, std::vector<QString>{QStringLiteral("The verification code is wrong")});
    EXPECT_EQ(routes.currentRouteName(), QStringLiteral("/forgot"));

    // The mailed code sets the password; then the account page is back.
    answer(kRecover, nullptr, "POST");
    find<QLineEdit>("forgotCode")->setText(QStringLiteral("482913"));
    QTest::keyClick(find<QLineEdit>("forgotCode"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return routes.currentRouteName() == u"/"; }));
    // The refused attempt and this one make two; the second carries the address, the password
    // typed on the change page and the code.
    ASSERT_EQ(requestsTo(kRecover).size(), 2);
    EXPECT_EQ(requestsTo(kRecover)[1].jsonBody(), (StandInJson{{"email", "ana@example.com"},
                                                               {"password", "correct horse"},
                                                               {"code", "482913"}}));
    // The success toast is the last one shown.
    EXPECT_EQ(_toasts.back(), QStringLiteral("Password recovery successful"));
}

TEST_F(AccountPageTest, AnAccountWithoutAnAddressIsToldSoAndNothingIsMailed) {
    Json user = kRegistered;
    // With no address on the account, the page stops before mailing and says why.
    user.erase("email");
    AccountNavigator* tab = showAccount(user);
    click("accountChangePassword");
    ASSERT_TRUE(test::waitForSlide(tab->routes()));
    find<QLineEdit>("newPassword")->setText(QStringLiteral("correct horse"));
    find<QLineEdit>("repeatPassword")->setText(QStringLiteral("correct horse"));
    click("changePwdConfirm");
    EXPECT_EQ(_toasts, std::vector<QString>{QStringLiteral(
                           "This account has no email address to send a verification code to")});
    EXPECT_EQ(tab->routes().currentRouteName(), QStringLiteral("/changePwd"));
    EXPECT_TRUE(requestsTo(kSendCode).isEmpty());
}

TEST_F(AccountPageTest, BackFromTheRecoveryLeadsToTheAccountPage) {
    AccountNavigator* tab = showAccount(kRegistered);
    answer(kSendCode, nullptr, "POST");
    click("accountChangePassword");
    ASSERT_TRUE(test::waitForSlide(tab->routes()));
    find<QLineEdit>("newPassword")->setText(QStringLiteral("correct horse"));
    find<QLineEdit>("repeatPassword")->setText(QStringLiteral("correct horse"));
    click("changePwdConfirm");
    ASSERT_TRUE(waitUntil([&] { return tab->routes().currentRouteName() == u"/forgot"; }));
    // Back from /forgot returns to the root route, not to /changePwd, leaving nothing more to pop.
    tab->routes().currentWidget()->findChild<QAbstractButton*>(QStringLiteral("back"))->click();
    EXPECT_EQ(tab->routes().currentRouteName(), QStringLiteral("/"));
    EXPECT_FALSE(tab->routes().canPop());
}

}  // namespace
}  // namespace account_page_test_
}  // namespace tolvex
