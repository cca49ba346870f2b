/*
 * Takes pictures of app screens, dialogs and alerts in every interface language and gathers them
 * onto one contact sheet per screen. inEveryLanguage sets _language and the locale, then runs a
 * visit. The visit calls shoot, shootAlert, shootPushed or shootWithToasts. Each of these checks
 * the picture for cut texts, saves it under the current _language and adds it to the screen's
 * sheet in _sheets. TearDown draws and saves every sheet that gathered pictures, so the shoot
 * helpers only make sense inside inEveryLanguage, where _language is set.
 */
#include <functional>
#include <iostream>
#include <map>
#include <memory>

#include <QLineEdit>

#include <gtest/gtest.h>

#include "common/global_data.h"
#include "common/toast.h"
#include "controller/add_rule_controller.h"
#include "controller/add_website_controller.h"
#include "controller/common_controller.h"
#include "controller/ui_shell.h"
#include "di/service_registry.h"
#include "generated/l10n.h"
#include "support/ui/app_window_test_base.h"
#include "support/ui/contact_sheet.h"
#include "support/ui/cut_off.h"
#include "support/ui/screenshot.h"
#include "ui/pages/account_page.h"
#include "ui/pages/login_navigator.h"
#include "ui/pages/protocol_page.h"
#include "ui/pages/setting_page.h"
#include "ui/widget/sidebar_with_animation.h"
#include "ui/widgets/qr_code_view.h"

namespace tolvex {
namespace contact_sheets_test_ {
namespace {

using test::waitUntil;

// Every screen of the app in each of its 16 languages, as the app's 500 x 700 window shows it
// over the real controllers and the real shell: the language is switched as the language page
// does, so every screen is relabelled in place. Each screen's pictures go side by side onto
// build/tests/screenshots/sheets/<screen>.png (the single pictures beside them, in
// sheets/<screen>/<language>.png), and each picture is checked for cut and overflowing texts.
class ContactSheets : public test::AppWindowTestBase {
protected:
    void TearDown() override {
        // Sheets are saved before the base teardown, so even a case that failed part way writes
        // the pictures it took.
        for (const auto& [screen, sheet] : _sheets) {
            std::cout << "contact sheet: "
                      << test::saveScreenshot(sheet.draw(8), QStringLiteral("sheets/") + screen)
                             .toStdString()
                      << '\n';
        }
        AppWindowTestBase::TearDown();
    }

    // Runs `visit` once in each interface language, switched as the language page switches it.
    void inEveryLanguage(const std::function<void()>& visit) {
        // Each language runs the same visit, so a visit must leave the window as it found it for
        // the next language's pictures to match.
        for (const CommonController::Language& language : CommonController::languageList()) {
            _language = language.type;
            SCOPED_TRACE(_language.toStdString());
            // The locale is set on the running app rather than by restarting it, so the texts are
            // relabelled in place and settle lets the relabelling finish before the first picture.
            common().setLocale(AppLocale(_language));
            settle();
            visit();
            // An ASSERT inside the visit only leaves the lambda, so this check stops the remaining
            // languages once one of them has failed fatally.
            if (HasFatalFailure()) {
                return;
            }
        }
    }

    // Checks what the window shows and puts its picture on the sheet of `screen`.
    void shoot(const char* screen) {
        // Settling first lets pending layout and animation finish, so the cut-off check and the
        // picture see the final state.
        settle();
        const QString name = QString::fromLatin1(screen);
        SCOPED_TRACE(screen);
        test::expectNothingCutOff(&_window->layers, &_window->layers);
        const QImage picture = _window->layers.grab().toImage();
        test::saveScreenshot(picture, QStringLiteral("sheets/%1/%2").arg(name, _language));
        // The sheet for `name` is created on first use, and each call adds one picture labelled
        // with the current language.
        _sheets[name].add(_language, picture);
    }

    // Shoots `screen` with the toasts that `act` brings about on the window, then lets them go.
    void shootWithToasts(const char* screen, const std::function<void()>& act) {
        // While `act` runs, every toast is recorded and also shown on the window for 300 ms,
        // whatever duration was asked for, so it appears in the picture.
        Toast::setPresenter([this](const QString& text, std::chrono::milliseconds) {
            _toasts.push_back(text);
            _window->toasts().showText(text, std::chrono::milliseconds(300));
        });
        act();
        shoot(screen);
        // After the shot, later toasts are only recorded, so no new toast widget appears while
        // waiting for the shown ones to go.
        Toast::setPresenter(
            [this](const QString& text, std::chrono::milliseconds) { _toasts.push_back(text); });
        EXPECT_TRUE(waitUntil([this] {
            // Deleted toasts are removed by deleteLater, so deferred deletes are flushed here,
            // otherwise findChild could still see a toast that is already gone.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return _window->layers.findChild<QWidget*>(QStringLiteral("textToast")) == nullptr;
        }));
    }
    // Checks the alert that `button` opens, puts its picture on the sheet of `screen` and
    // cancels it.
    void shootAlert(const char* button, const char* screen) {
        click(button);
        Alert* alert = openAlert();
        // The ASSERT returns from shootAlert on a missing alert, so answerAlert is never called in
        // that case.
        ASSERT_NE(alert, nullptr) << button;
        settle();
        const QString name = QString::fromLatin1(screen);
        // Only the alert is grabbed and checked, passed as both arguments, not the whole window
        // layers.
        test::expectNothingCutOff(alert, alert);
        const QImage picture = alert->grab().toImage();
        test::saveScreenshot(picture, QStringLiteral("sheets/%1/%2").arg(name, _language));
        _sheets[name].add(_language, picture);
        answerAlert(false);
    }

    // Pushes `route` on the stack of the shown tab, shoots `screen` and goes back.
    template <typename Navigator>
    void shootPushed(const char* route, const char* screen, const QVariantMap& arguments = {},
                     const std::function<bool()>& ready = {}) {
        // The stack comes from the Navigator type, so the tab that owns that navigator must
        // already be the shown page.
        RouteStack& routes = routesOf<Navigator>();
        routes.push(QString::fromLatin1(route), arguments);
        // An empty `ready` means no wait. Otherwise a timeout is recorded as a failure, but the
        // screen is still shot.
        if (ready) {
            EXPECT_TRUE(waitUntil(ready)) << route;
        }
        shoot(screen);
        // Popping and settling returns the tab to the page it showed before, ready for the next
        // shot.
        routes.pop();
        settle();
    }

    // Language code of the current pass. It names each single picture file and labels that picture
    // on the sheet.
    QString _language;
    // Keyed by screen name, so each screen gets one sheet with one picture per language.
    std::map<QString, test::ContactSheet> _sheets;
};

// One status a case: each change of it animates the button for a while.
TEST_F(ContactSheets, HomeDisconnectedAndTheExpandedSidebar) {
    showStatus(ClashCoreStatus::disconnected);
    inEveryLanguage([this] {
        shoot("home_disconnected");
        // The second click collapses the sidebar again, so the next language's home picture starts
        // from the same state.
        _page->sideBar()->expandButton()->click();
        shoot("sidebar_expanded");
        _page->sideBar()->expandButton()->click();
    });
}

TEST_F(ContactSheets, HomeConnecting) {
    showStatus(ClashCoreStatus::connecting);
    inEveryLanguage([this] { shoot("home_connecting"); });
}

TEST_F(ContactSheets, HomeConnected) {
    showStatus(ClashCoreStatus::connected);
    inEveryLanguage([this] { shoot("home_connected"); });
}

TEST_F(ContactSheets, SignIn) {
    inEveryLanguage([this] {
        toPage("login");
        shoot("signin_entry");
        shootPushed<LoginNavigator>("/login/sign", "signin_sign",
                                    {{QStringLiteral("type"), QStringLiteral("login")}});
        // The sign page is pushed by hand, not through shootPushed, because it must stay open
        // while the toast case types and clicks on it.
        RouteStack& login = routesOf<LoginNavigator>();
        login.push(QStringLiteral("/login/sign"),
                   {{QStringLiteral("type"), QStringLiteral("login")}});
        settle();
        // A password long enough, no e-mail.
        shootWithToasts("signin_empty_toast", [this] {
            auto* password = _page->findChild<QLineEdit*>(QStringLiteral("signPassword"));
            ASSERT_NE(password, nullptr);
            // Eight characters give a long-enough password, so the toast shot is the one for the
            // missing e-mail.
            password->setText(QStringLiteral("12345678"));
            click("signMain");
        });
        // Pops the page pushed above, back to the sign-in entry, where the provider buttons are.
        login.pop();
        settle();
        // The screen tests have no web view: the provider buttons say so.
        shootWithToasts("signin_web_unavailable", [this] { click("continueWithApple"); });
        shootWithToasts("signin_google_toasts", [this] {
            const S texts = S::of(&_window->scope);
            // All four Google sign-in messages are raised together, so one picture shows how each
            // one wraps in this language.
            for (const QString& text :
                 {texts.googleSignInNotSetUp(), texts.googleSignInUnreachable(),
                  texts.googleSignInNotCompleted(), texts.googleSignInFailed()}) {
                Toast::show(text);
            }
        });
        shootPushed<LoginNavigator>("/forgot", "signin_forgot");
        // Waits until the QR code view holds a code, so the picture does not show an empty code
        // area.
        shootPushed<LoginNavigator>("/login/qrcode", "signin_qr", {}, [this] {
            const auto* code = _page->findChild<QrCodeView*>(QStringLiteral("qrCode"));
            return code != nullptr && code->hasCode();
        });
    });
}

TEST_F(ContactSheets, AccountDevicesAndPassword) {
    inEveryLanguage([this] {
        toPage("account");
        shoot("account");
        shootAlert("accountDelete", "alert_delete_account");
        shootPushed<AccountNavigator>("/deviceManage", "devices");
        shootPushed<AccountNavigator>("/changePwd", "change_password");
    });
}

TEST_F(ContactSheets, Dialogs) {
    inEveryLanguage([this] {
        toPage("home");
        RootNavigator& root = _window->navigator();
        _shell->showPremiumDialog();
        shoot("premium_dialog");
        // Each dialog is pushed on the root navigator, and popping it leaves home shown for the
        // next dialog.
        root.popIfCan();
        // 3 × 24 × 60 × 60 × 1000 = 259,200,000, three days counted in milliseconds.
        _shell->showRewardDialog(3LL * 24 * 60 * 60 * 1000);
        shoot("reward_dialog");
        root.popIfCan();

        const S texts = S::of(&_window->scope);
        UpdatePromptRequest request;
        request.title = texts.newVersionAvailable() + QStringLiteral(" v2.1.0");
        request.content = QStringLiteral("Faster connections and a clearer node list.");
        request.headerImage = QStringLiteral(":/assets/images/update_bg_app_top.png");
        request.confirmText = texts.update();
        const std::shared_ptr<UpdatePrompt> update = _shell->showUpdate(std::move(request));
        shoot("update_dialog");
        // The dismiss task is run to its end and then settled, so the next language starts without
        // the update dialog.
        test::runTask(update->dismiss());
        settle();
    });
}

TEST_F(ContactSheets, MessagesAndReferral) {
    inEveryLanguage([this] {
        toPage("msg");
        shoot("messages");
        toPage("share");
        shoot("referral");
        // The referral list is shot at its end too, since texts further down can only be checked
        // there. The scroll after the shot puts it back for the next language.
        scrollShownList(true);
        shoot("referral_end");
        scrollShownList(false);
    });
}

TEST_F(ContactSheets, SettingsTab) {
    // The sites, subs and bypasser type are set once before the loop, so the split-tunnelling
    // pages show the same entries in every language.
    GlobalData::appData().bypassSiteList = {QStringLiteral("news.example.org"),
                                            QStringLiteral("mail.example.com"),
                                            QStringLiteral("intranet.example.net")};
    GlobalData::appData().bypassSubList = {QStringLiteral("netflix"), QStringLiteral("youtube")};
    nodes().setBypasserType(1);
    inEveryLanguage([this] {
        toPage("setting");
        shoot("settings_list");
        scrollShownList(true);
        shoot("settings_list_end");
        scrollShownList(false);
        shootPushed<SettingNavigator>("/language", "settings_language");
        // The protocol page is shot only once three ProtocolCell widgets exist, so a picture never
        // catches the list half built.
        shootPushed<SettingNavigator>("/protocol", "settings_protocol", {}, [this] {
            return _page->findChildren<ProtocolCell*>().size() == 3;
        });
        RouteStack& routes = routesOf<SettingNavigator>();
        // The bypasser page is pushed by hand and kept open so the rule picker and website editor
        // open on top of it. The last pop below closes it.
        routes.push(QStringLiteral("/bypasser"));
        shoot("settings_split_tunnelling");
        // Waits until the registered controller reports the type passed in the route arguments, so
        // the picture shows the page after it has taken its arguments.
        shootPushed<SettingNavigator>(
            "/addRule", "settings_rule_picker", {{QStringLiteral("type"), 1}}, [] {
                const auto* rules = ServiceRegistry::instance().find<AddRuleController>();
                return rules != nullptr && rules->type() == 1;
            });
        shootPushed<SettingNavigator>(
            "/addWebsite", "settings_website_editor", {{QStringLiteral("type"), 1}}, [] {
                const auto* websites = ServiceRegistry::instance().find<AddWebsiteController>();
                return websites != nullptr && websites->type() == 1;
            });
        routes.push(QStringLiteral("/addWebsite"), {{QStringLiteral("type"), 1}});
        settle();
        shootWithToasts("settings_website_refused", [this] {
            auto* field = _page->findChild<QLineEdit*>(QStringLiteral("websiteInput"));
            ASSERT_NE(field, nullptr);
            // The host of this address is one of the sites put on bypassSiteList at the start of
            // the case.
            field->setText(QStringLiteral("http://news.example.org/today"));
            click("confirm");
        });
        // The first pop closes the website editor, the second the bypasser page, leaving the
        // settings list for the next language.
        routes.pop();
        settle();
        routes.pop();
        settle();
    });
}

}  // namespace
}  // namespace contact_sheets_test_
}  // namespace tolvex
