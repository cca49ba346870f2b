#include "ui/pages/account_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include <gtest/gtest.h>

#include "support/ui/page_test_base.h"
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
              QColor::fromRgba(colors::kBlack65));
    EXPECT_EQ(text("accountExpiry"), QStringLiteral("Expire Time: Expired"));
    EXPECT_TRUE(find("accountUpgrade")->isVisible());
}

TEST_F(AccountPageTest, ALevelOneAccountIsPremiumInGreenWithItsExpiryDate) {
    showAccount(kRegistered);
    EXPECT_EQ(text("accountPlan"), QStringLiteral("Premium Account"));
    EXPECT_EQ(find<QLabel>("accountPlan")->palette().color(QPalette::WindowText),
              QColor::fromRgba(colors::kBrandGreen));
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

TEST_F(AccountPageTest, TheChangePasswordPageMasksItsFieldsAndOnlyOffersSupport) {
    AccountNavigator* tab = showAccount(kRegistered);
    tab->routes().push(QStringLiteral("/changePwd"));
    QCoreApplication::processEvents();

    const char* fields[] = {"oldPassword", "newPassword", "repeatPassword"};
    const char* hints[] = {"Old Password", "New password", "New password"};
    for (int i = 0; i < 3; ++i) {
        auto* field = find<QLineEdit>(fields[i]);
        ASSERT_NE(field, nullptr) << fields[i];
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_EQ(field->placeholderText(), QString::fromLatin1(hints[i]));
        EXPECT_EQ(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field),
                  0x2022);
        field->setText(QStringLiteral("typed-secret"));
    }
    EXPECT_EQ(find<FilledButton>("changePwdSupport")->text(), QStringLiteral("Get Support"));
    EXPECT_EQ(find("changePwdConfirm"), nullptr);

    // The help page, with nothing of what was typed.
    click("changePwdSupport");
    ASSERT_TRUE(waitUntil([this] { return requestsTo(kWebToken).size() == 1; }));
    for (const test::RecordedRequest& request : _backend.requests()) {
        EXPECT_EQ(request.body.indexOf("typed-secret"), -1) << request.path.toStdString();
    }
}

}  // namespace
}  // namespace tolvex
