#include "ui/pages/account_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include <gtest/gtest.h>

#include "support/ui/page_test_base.h"
#include "support/ui/route_slide.h"
#include "ui/nav/route_stack.h"
#include "ui/style/colors.h"
#include "ui/widget/filled_button.h"

namespace tolvex {
namespace {

using test::StandInJson;
using test::waitUntil;

const Json kRegistered = {{"id", 7},
                          {"eid", 9},
                          {"userNumber", 83125407},
                          {"role", "email"},
                          {"level", 1},
                          {"email", "ana@example.com"},
                          {"expireTime", 1767225600000}};

class AccountPageTest : public test::PageTestBase {
protected:
    AccountNavigator* showAccount(const Json& user, const Json& sessions = Json::array()) {
        signIn(user, sessions);
        return show(new AccountNavigator);
    }
    QString text(const char* label) const { return find<QLabel>(label)->text(); }
    QList<test::RecordedRequest> logins() const { return requestsTo(kLogin); }

    // Cancel sends nothing: the one sign-in request that arrives is the one after OK.
    void expectAsksThenSignsIn(const char* button, const char* title, const char* message,
                               const char* loginType) {
        showAccount(kRegistered);
        answer(kLogin, {{"token", "next-token"}, {"role", "guest"}}, "POST");

        click(button);
        Alert* alert = openAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QString::fromUtf8(title));
        EXPECT_EQ(alert->informativeText(), QString::fromUtf8(message));
        EXPECT_EQ(alert->findChild<QAbstractButton*>(QStringLiteral("alertOk"))->text(),
                  QStringLiteral("Ok"));
        EXPECT_EQ(alert->findChild<QAbstractButton*>(QStringLiteral("alertCancel"))->text(),
                  QStringLiteral("Cancel"));
        answerAlert(false);
        // The question comes before a step that cannot be undone: Return cancels, as Esc does.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            click(button);
            pressInAlert(key);
        }
        click(button);
        answerAlert(true);

        ASSERT_TRUE(waitUntil([this] { return !logins().isEmpty() && _shell.loadingOpen == 0; }));
        ASSERT_EQ(logins().size(), 1);
        EXPECT_EQ(logins()[0].jsonBody()["loginType"], loginType);
    }
};

TEST_F(AccountPageTest, AFreeAccountShowsItsPlanInGreyAndExpired) {
    Json user = kRegistered;
    user["level"] = 0;
    showAccount(user);
    EXPECT_EQ(text("accountPlan"), QStringLiteral("Free Account"));
    EXPECT_EQ(find<QLabel>("accountPlan")->palette().color(QPalette::WindowText),
              QColor::fromRgba(colors::kTextSecondary));
    EXPECT_EQ(text("accountExpiry"), QStringLiteral("Expire Time: Expired"));
    EXPECT_TRUE(find("accountUpgrade")->isVisible());
}

TEST_F(AccountPageTest, ALevelOneAccountIsPremiumInGreenWithItsExpiryDate) {
    showAccount(kRegistered);
    EXPECT_EQ(text("accountPlan"), QStringLiteral("Premium Account"));
    EXPECT_EQ(find<QLabel>("accountPlan")->palette().color(QPalette::WindowText),
              QColor::fromRgba(colors::kAccent));
    const QString expiry = _user->userData().getExpireTime();
    EXPECT_NE(expiry, QStringLiteral("Expired"));
    EXPECT_EQ(text("accountExpiry"), QStringLiteral("Expire Time: ") + expiry);
    // Upgrading stays on offer to a premium account.
    EXPECT_TRUE(find("accountUpgrade")->isVisible());
}

TEST_F(AccountPageTest, AnAccountWithoutNumberOrEmailShowsZeroAndAnEmptyAddress) {
    showAccount({{"id", 7}, {"role", "email"}, {"level", 0}});
    EXPECT_EQ(text("accountNumber"), QStringLiteral("ID: 0"));
    EXPECT_EQ(text("accountEmail"), QStringLiteral("Email: "));
    EXPECT_EQ(text("deviceCount"), QStringLiteral("Total Device: 0"));
}

TEST_F(AccountPageTest, ThePageFollowsTheControllerAndTheUpgradeOpensTheTopUpPage) {
    showAccount(kRegistered, Json::array({{{"device", {{"eid", 9}}}}, {{"device", {{"eid", 5}}}}}));
    EXPECT_EQ(text("accountNumber"), QStringLiteral("ID: 83125407"));
    EXPECT_EQ(text("accountEmail"), QStringLiteral("Email: ana@example.com"));
    EXPECT_EQ(text("deviceCount"), QStringLiteral("Total Device: 2"));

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
    routes.currentWidget()->findChild<QAbstractButton*>(QStringLiteral("back"))->click();
    EXPECT_EQ(routes.currentRouteName(), QStringLiteral("/"));

    click("accountChangePassword");
    EXPECT_EQ(routes.currentRouteName(), QStringLiteral("/changePwd"));

    try {
        routes.push(QStringLiteral("/settings"));
        ADD_FAILURE() << "an unknown route was pushed";
    } catch (const InvalidRouteException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid route: /settings"));
    }
    EXPECT_EQ(routes.currentRouteName(), QStringLiteral("/changePwd"));
}

TEST_F(AccountPageTest, SignOutAsksFirstAndActsOnlyOnOk) {
    expectAsksThenSignsIn("accountExitLogin", "Are you sure you want to Exit out?", "", "logout");
    EXPECT_EQ(_shell.mainPageReplacements, 0);
}

TEST_F(AccountPageTest, DeletionAsksFirstAndActsOnlyOnOk) {
    expectAsksThenSignsIn("accountDelete", "Tips", "Are you sure you want to delete your account?",
                          "delete");
    EXPECT_TRUE(waitUntil([this] { return _shell.mainPageReplacements == 1; }));
}

// The backend sets a password only through the recovery by e-mail code: Confirm checks the new
// password twice and hands it on to the recovery page, whose code then sets it. No field's text
// goes nowhere.
TEST_F(AccountPageTest, ChangingThePasswordChecksItTwiceThenTheEmailCodeSetsIt) {
    AccountNavigator* tab = showAccount(kRegistered);
    RouteStack& routes = tab->routes();
    click("accountChangePassword");
    ASSERT_EQ(routes.currentRouteName(), QStringLiteral("/changePwd"));
    ASSERT_TRUE(test::waitForSlide(routes));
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
    for (const Case& c : {Case{"", "", tooShort}, Case{"correct horse", "correct horsE", mismatch},
                          Case{"short", "shorter", mismatch}, Case{"7 chars", "7 chars", tooShort},
                          Case{"", "correct horse", mismatch}}) {
        SCOPED_TRACE(c.password);
        _toasts.clear();
        find<QLineEdit>("newPassword")->setText(QString::fromUtf8(c.password));
        find<QLineEdit>("repeatPassword")->setText(QString::fromUtf8(c.repeated));
        click("changePwdConfirm");
        EXPECT_EQ(_toasts, std::vector<QString>{c.toast});
        EXPECT_EQ(routes.currentRouteName(), QStringLiteral("/changePwd"));
    }

    find<QLineEdit>("newPassword")->setText(QStringLiteral("correct horse"));
    find<QLineEdit>("repeatPassword")->setText(QStringLiteral("correct horse"));
    click("changePwdConfirm");
    ASSERT_EQ(routes.currentRouteName(), QStringLiteral("/forgot"));
    ASSERT_TRUE(test::waitForSlide(routes));
    EXPECT_EQ(find<QLineEdit>("forgotEmail")->text(), QStringLiteral("ana@example.com"));
    EXPECT_EQ(find<QLineEdit>("forgotNewPassword")->text(), QStringLiteral("correct horse"));
    EXPECT_TRUE(find<QLineEdit>("forgotCode")->text().isEmpty());
    // Nothing has been sent so far.
    EXPECT_TRUE(requestsTo("/v1/send_email_code").isEmpty());
    EXPECT_TRUE(requestsTo("/v1/user/forget_password").isEmpty());

    // The code, once mailed and typed, sets the password; then the account page is back.
    answer("/v1/send_email_code", nullptr, "POST");
    answer("/v1/user/forget_password", nullptr, "POST");
    click("forgotCodeButton");
    ASSERT_TRUE(waitUntil([this] { return !requestsTo("/v1/send_email_code").isEmpty(); }));
    EXPECT_EQ(requestsTo("/v1/send_email_code")[0].jsonBody(),
              (StandInJson{{"email", "ana@example.com"}}));
    find<QLineEdit>("forgotCode")->setText(QStringLiteral("482913"));
    click("forgotSubmit");
    ASSERT_TRUE(waitUntil([&] { return routes.currentRouteName() == u"/"; }));
    ASSERT_EQ(requestsTo("/v1/user/forget_password").size(), 1);
    EXPECT_EQ(
        requestsTo("/v1/user/forget_password")[0].jsonBody(),
        (StandInJson{
            {"email", "ana@example.com"}, {"password", "correct horse"}, {"code", "482913"}}));
    EXPECT_EQ(_toasts.back(), QStringLiteral("Password recovery successful"));
}

TEST_F(AccountPageTest, BackFromTheRecoveryLeadsToTheAccountPage) {
    AccountNavigator* tab = showAccount(kRegistered);
    click("accountChangePassword");
    ASSERT_TRUE(test::waitForSlide(tab->routes()));
    find<QLineEdit>("newPassword")->setText(QStringLiteral("correct horse"));
    find<QLineEdit>("repeatPassword")->setText(QStringLiteral("correct horse"));
    click("changePwdConfirm");
    ASSERT_EQ(tab->routes().currentRouteName(), QStringLiteral("/forgot"));
    tab->routes().currentWidget()->findChild<QAbstractButton*>(QStringLiteral("back"))->click();
    EXPECT_EQ(tab->routes().currentRouteName(), QStringLiteral("/"));
    EXPECT_FALSE(tab->routes().canPop());
}

}  // namespace
}  // namespace tolvex
