/*
 * Walks the app in German through the screens, dialogs, alerts, tray menu and toasts a person
 * meets, and fails wherever a shown text is still English. The English texts to look for are built
 * once per fixture: table texts whose German differs, plus country names that German renders
 * otherwise. Each Step's act runs, the UI settles, and every visible top-level window and every
 * toast not yet checked is collected and matched against those texts. An optional announcement
 * check reads the modal dialog or alert the step opened, and `after` undoes what the step opened
 * so the next step starts from a known screen.
 */
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QListView>
#include <QSet>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

#include "common/global_data.h"
#include "controller/web_sign_in.h"
#include "generated/intl/message_entry.h"
#include "generated/l10n.h"
#include "support/ui/accessible_tree.h"
#include "support/ui/app_window_test_base.h"
#include "support/ui/shown_texts.h"
#include "ui/pages/account_page.h"
#include "ui/pages/device_list.h"
#include "ui/pages/device_page.h"
#include "ui/pages/login_navigator.h"
#include "ui/pages/setting_page.h"
#include "ui/shell/app_tray.h"
#include "ui/widget/sidebar_with_animation.h"
#include "ui/widgets/qr_code_view.h"
#include "utils/country_display.h"

namespace tolvex {
namespace untranslated_texts_test_ {
namespace {

using test::waitUntil;

// The locale the whole walk runs in; it also selects which English texts count as untranslated.
constexpr char kLanguage[] = "de";
// Backend paths the scripted backend is told to answer, so each step reaches the reply that shows
// the message under test.
constexpr char kVersion[] = "/v1/app/version";
constexpr char kSendCode[] = "/v1/send_email_code";
constexpr char kEnterCode[] = "/v2/user/enter_share_code";
constexpr char kGoogleToken[] = "/oauth2/v4/token";

// The English texts a German screen must not show: each English table text whose German text
// differs, and the English name of each country of the node list whose German name differs
// (unless a server bears it as its own name, which comes as the backend sends it). Mapped to
// where they come from, for the failure.
QHash<QString, QString> englishTexts() {
    QHash<QString, QString> english;
    const QHash<QString, QString> table =
        test::englishTextsWordedOtherwiseIn(QString::fromLatin1(kLanguage));
    for (auto row = table.begin(); row != table.end(); ++row) {
        english.insert(row.key(), QStringLiteral("the English text of ") + row.value());
    }
    // Country names come from the same node list the fixture shows, so only names that can appear
    // on screen are searched for.
    const std::vector<test::TestNode>& nodes = test::AppWindowTestBase::kNodes;
    for (const test::TestNode& node : nodes) {
        // A node whose area has no country row has no name to translate, so it adds nothing.
        const CountryRow* country = lookupCountry(node.area);
        if (country == nullptr) {
            continue;
        }
        const QString englishName = QString::fromUtf8(country->englishName);
        const auto named = [&englishName](const test::TestNode& other) {
            return other.name == englishName;
        };
        // A name spelled the same in German is what a German screen rightly shows, so it is
        // skipped; a server named exactly like the English country name is also skipped, since its
        // name is shown as sent.
        if (resolveCountryName(node.area, QString::fromLatin1(kLanguage)) != englishName &&
            std::none_of(nodes.begin(), nodes.end(), named)) {
            english.insert(englishName, QStringLiteral("the English name of ") +
                                            QString::fromLatin1(country->code));
        }
    }
    return english;
}

// Exact German table texts, used only to prove that each look actually saw German.
QSet<QString> germanTexts() {
    QSet<QString> texts;
    for (const intl::MessageEntry& row : intl::messageEntriesDe()) {
        texts.insert(QString::fromUtf8(row.text));
    }
    return texts;
}

// A text shows English when it is one of the English texts, or holds one of more than one
// word (a label that adds a value to a text, a line of a longer one).
std::optional<QString> englishIn(const QString& shown, const QHash<QString, QString>& english) {
    // Trimmed first, so surrounding spaces or padding in a label never hide an exact match.
    const QString text = shown.trimmed();
    if (const auto exact = english.constFind(text); exact != english.constEnd()) {
        return exact.value();
    }
    // Only keys with a space are searched as substrings: a one-word English key such as "Server"
    // would otherwise match inside an unrelated German compound such as "Serverliste". The first
    // matching key in hash order supplies the reported source.
    for (auto entry = english.constBegin(); entry != english.constEnd(); ++entry) {
        if (entry.key().contains(u' ') && text.contains(entry.key())) {
            return entry.value();
        }
    }
    return std::nullopt;
}

// What a screen reader says of the dialog or alert a step opens, which takes the focus.
struct Announced {
    // Compared with what the screen reader reports for the focused dialog or alert in `walk`.
    QAccessible::Role role;
    QString name;
};

// One step of the walk: what a person does, then everything the app shows is looked at; `after`
// puts away what the step opened.
struct Step {
    // Used both as the trace label and as the prefix of every failure message.
    const char* screen;
    std::function<void()> act;
    // Left empty when the step opens nothing that has to be put away.
    std::function<void()> after = {};
    std::optional<Announced> announced = {};
};

// The app in German, walked as a person walks it: every tab, every page of the settings, the
// account and the sign-in, the dialogs and alerts, the tray's menu, and the toasts a person
// commonly meets on the way. At each step every text that every shown window paints or
// offers (labels, buttons, placeholders, tooltips, titles, list lines, accessible names) and
// every toast is held against the English texts; a failure names the widget. A dialog or
// alert that opens is heard as one, by its name in German.
class UntranslatedTexts : public test::AppWindowTestBase {
protected:
    // Runs the base setup first; if that already failed fatally, nothing below may touch the
    // window.
    void SetUp() override {
        AppWindowTestBase::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Points the Google token exchange at the scripted backend, so the token-service step can
        // be answered with a 500.
        WebSignInConfig config = WebSignInConfig::current();
        config.googleTokenOrigin = QUrl(_backend.origin());
        WebSignInConfig::setForTesting(config);
        // Made in English, as at start-up; a language change reaches it as every window.
        _tray.emplace();
        common().setLocale(AppLocale(QString::fromLatin1(kLanguage)));
        settle();
    }
    void TearDown() override {
        WebSignInConfig::setForTesting(std::nullopt);
        _tray.reset();
        AppWindowTestBase::TearDown();
    }

    // A fatal failure inside `act`, such as a failed ASSERT in `type` or `clickKickOut`, ends the
    // whole walk, because later steps depend on the screen that step should have reached.
    void walk(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.screen);
            step.act();
            if (HasFatalFailure()) {
                return;
            }
            settle();
            expectNoEnglish(step.screen);
            if (step.announced) {
                // An alert shown inside the main window is not a modal widget, so the window's
                // layers are searched instead.
                const QWidget* alert = QApplication::activeModalWidget();
                EXPECT_TRUE(test::announcedAs(alert != nullptr ? *alert : _window->layers,
                                              step.announced->role, step.announced->name));
            }
            if (step.after) {
                step.after();
                // Settles again so the next step starts after the closing animation, not during
                // it.
                settle();
            }
        }
    }

    // Every shown window and every toast since the last look; each English text once.
    void expectNoEnglish(const char* screen) {
        std::vector<test::ShownText> shown;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) {
                std::vector<test::ShownText> texts = test::shownTexts(window);
                shown.insert(shown.end(), texts.begin(), texts.end());
            }
        }
        // Advancing `_toastsSeen` means each toast is checked once, at the first look after it
        // appears.
        for (; _toastsSeen < _toasts.size(); ++_toastsSeen) {
            shown.push_back({_toasts[_toastsSeen], QStringLiteral("toast")});
        }
        // A look that saw no German at all saw nothing: the walk or the collector went astray.
        EXPECT_TRUE(std::any_of(
            shown.begin(), shown.end(),
            [this](const test::ShownText& text) { return _german.contains(text.text.trimmed()); }))
            << screen << ": no German text is shown";
        for (const test::ShownText& text : shown) {
            const std::optional<QString> english = englishIn(text.text, _english);
            // `_reported` keys on widget and text, so an English label that stays on screen
            // through many steps is reported only at the first.
            if (english && _reported.insert({text.where, text.text}).second) {
                ADD_FAILURE() << screen << ": " << text.where.toStdString() << " shows \""
                              << text.text.toStdString() << "\", " << english->toStdString();
            }
        }
    }

    void push(RouteStack& routes, const char* route, const QVariantMap& arguments = {}) {
        routes.push(QString::fromLatin1(route), arguments);
    }
    void backToRoot(RouteStack& routes) {
        // Pops one page at a time and settles after each pop, so every page transition finishes
        // before the next.
        while (routes.currentRouteName() != u"/") {
            routes.pop();
            settle();
        }
    }
    void type(const char* field, const char* text) {
        auto* input = find<QLineEdit>(field);
        // An ASSERT here only returns from `type`, but the failure is fatal, so `walk` stops after
        // this step.
        ASSERT_NE(input, nullptr) << field;
        input->setText(QString::fromUtf8(text));
    }
    void waitForToast() {
        // Counts only toasts not yet checked, so a toast from an earlier step does not satisfy the
        // wait.
        EXPECT_TRUE(waitUntil([this] { return _toasts.size() > _toastsSeen; }));
    }
    // Clicks where the devices page paints the kick-out button of its card `row`.
    void clickKickOut(int row) {
        auto* page = _page->findChild<DevicePage*>();
        ASSERT_NE(page, nullptr);
        // Builds the same style option the list's delegate paints with, so `kickOutRect` gives the
        // button's painted position for that row.
        QStyleOptionViewItem option;
        option.initFrom(page->list()->viewport());
        option.rect = page->list()->visualRect(page->list()->model()->index(row, 0));
        const QRect button = page->cards()->kickOutRect(option);
        // The click goes through the window at the mapped point, so it follows the same event path
        // a real press would.
        _window->clickAt(page->list()->viewport()->mapTo(&_window->layers, button.center()));
    }
    // The Google sign-in's redirect, as the provider's window hands it on.
    void completeGoogle(const std::function<QString(const WebSignInAttempt&)>& parameters) {
        // A fresh attempt is made from the current config; `parameters` receives it so the
        // redirect can echo its state or deliberately not.
        const WebSignInAttempt attempt = WebSignInAttempt::google(WebSignInConfig::current());
        test::runTask(attempt.complete(
            QUrl(QStringLiteral("https://tolvex.com/loginCallback") + parameters(attempt))));
    }

    // Built once per fixture instance, before `SetUp`, and shared by every look of the walk.
    const QHash<QString, QString> _english = englishTexts();
    const QSet<QString> _german = germanTexts();
    std::size_t _toastsSeen = 0;
    // Holds pairs of (widget, text) already reported, so each appears in at most one failure.
    std::set<std::pair<QString, QString>> _reported;
    std::optional<TrayMenu> _tray;
};

TEST_F(UntranslatedTexts, NoScreenShowsAnEnglishTextInGerman) {
    // Gives split tunnelling a listed site and list, so its pages show rows and the "listed
    // already" step has a duplicate to hit.
    GlobalData::appData().bypassSiteList = {QStringLiteral("news.example.org")};
    GlobalData::appData().bypassSubList = {QStringLiteral("netflix")};
    nodes().setBypasserType(1);
    // Argument passed to the rule picker and website editor routes.
    const QVariantMap directLists{{QStringLiteral("type"), 1}};
    // These resolve the navigator's route stack on each call, not once, so they always reach the
    // current stack.
    const auto account = [this]() -> RouteStack& { return routesOf<AccountNavigator>(); };
    const auto settings = [this]() -> RouteStack& { return routesOf<SettingNavigator>(); };
    const auto login = [this]() -> RouteStack& { return routesOf<LoginNavigator>(); };
    // Dismisses the open alert by answering false, which leaves the account and devices unchanged.
    const auto cancelAlert = [this] { answerAlert(false); };
    const S german = S::of(&_window->scope);
    const Announced tips{QAccessible::AlertMessage, german.tips()};

    walk({
        // The window opens on it; the language changed while it showed.
        {"home", [] {}},
        {"home, the sidebar expanded", [this] { _page->sideBar()->expandButton()->click(); },
         [this] { _page->sideBar()->expandButton()->click(); }},
        {"home, connecting", [this] { showStatus(ClashCoreStatus::connecting); }},
        {"home, connected", [this] { showStatus(ClashCoreStatus::connected); }},
        {"home, the connect failed",
         [this] { nodes().setVpnStatus(ClashCoreStatus::connectError); },
         [this] { showStatus(ClashCoreStatus::disconnected); }},
        {"premium dialog", [this] { _shell->showPremiumDialog(); },
         [this] { _window->navigator().popIfCan(); },
         Announced{QAccessible::Dialog, german.premium()}},
        {"reward dialog", [this] { _shell->showRewardDialog(3LL * 24 * 60 * 60 * 1000); },
         [this] { _window->navigator().popIfCan(); },
         Announced{QAccessible::Dialog, german.freeVip()}},

        {"account", [this] { toPage("account"); }},
        {"alert: delete the account",
         [this] {
             // `openAlert` is called right after the click, so the alert is fully shown before the
             // look.
             click("accountDelete");
             openAlert();
         },
         cancelAlert, tips},
        {"alert: sign out",
         [this] {
             click("accountExitLogin");
             openAlert();
         },
         cancelAlert, Announced{QAccessible::AlertMessage, german.areYouSureYouWantToExitOut()}},
        {"devices", [&] { push(account(), "/deviceManage"); }},
        {"alert: kick out a device",
         [this] {
             // Row 2 is the third device card of the list.
             clickKickOut(2);
             openAlert();
         },
         cancelAlert, tips},
        {"change password",
         [&] {
             backToRoot(account());
             push(account(), "/changePwd");
         }},
        {"change password: too short", [this] { click("changePwdConfirm"); }},
        {"change password: not the same",
         [this] {
             // The two passwords differ only in the case of the last letter, so only the mismatch
             // message can appear.
             type("newPassword", "correct horse");
             type("repeatPassword", "correct horsE");
             click("changePwdConfirm");
         }},
        {"change password: the code form",
         [&] {
             // The send-code request is answered with an empty body, enough for the app to move on
             // to the code form at `/forgot`.
             answer(kSendCode, nullptr, "POST");
             type("repeatPassword", "correct horse");
             click("changePwdConfirm");
             EXPECT_TRUE(waitUntil([&] { return account().currentRouteName() == u"/forgot"; }));
         }},
        {"change password: no code", [this] { click("forgotSubmit"); },
         [&] { backToRoot(account()); }},

        {"referral", [this] { toPage("share"); }},
        {"referral: the link copied", [this] { click("shareCopyLink"); }},
        {"referral: a signed code",
         [this] {
             // The backend accepts whatever is sent; the typed "-5" then produces the toast this
             // step waits for.
             answer(kEnterCode, Json::object(), "POST");
             type("shareFriendCode", "-5");
             click("shareSubmit");
             waitForToast();
         }},
        {"referral, its end", [this] { scrollShownList(true); },
         [this] { scrollShownList(false); }},
        {"messages", [this] { toPage("msg"); }},

        {"settings", [this] { toPage("setting"); }},
        {"settings, their end", [this] { scrollShownList(true); }},
        {"settings: a port refused",
         [this] {
             auto* input = find<QLineEdit>("proxyPortInput");
             ASSERT_NE(input, nullptr);
             input->setFocus();
             // 70000 is above 65535, the highest TCP port, so pressing Return has to be refused.
             input->setText(QStringLiteral("70000"));
             QTest::keyClick(input, Qt::Key_Return);
         }},
        {"settings: the latest version",
         [this] {
             // With no newer version the app only shows a toast, which this step waits for.
             answer(kVersion, {{"hasNewVersion", false}});
             click("checkUpdate");
             waitForToast();
         }},
        {"update dialog",
         [this] {
             // The dialog's announced name is the German title followed by " v2.1.0", built from
             // `newAppVersion`.
             answer(kVersion, {{"hasNewVersion", true},
                               {"newAppVersion", "2.1.0"},
                               {"isForce", false},
                               {"updateContent", "Faster connections."}});
             click("checkUpdate");
             EXPECT_TRUE(waitUntil([this] { return find("updateDialog") != nullptr; }));
         },
         [this] { click("updateClose"); },
         Announced{QAccessible::Dialog, german.newVersionAvailable() + QStringLiteral(" v2.1.0")}},
        {"settings: language",
         [&] {
             // Scrolls the settings list back up, since an earlier step left it at its end.
             scrollShownList(false);
             push(settings(), "/language");
         },
         [&] { settings().pop(); }},
        {"settings: protocol", [&] { push(settings(), "/protocol"); }, [&] { settings().pop(); }},
        {"settings: split tunnelling", [&] { push(settings(), "/bypasser"); }},
        {"settings: rule picker", [&] { push(settings(), "/addRule", directLists); },
         [&] { settings().pop(); }},
        {"settings: website editor", [&] { push(settings(), "/addWebsite", directLists); }},
        {"website editor: nothing typed", [this] { click("confirm"); }},
        {"website editor: not a host name",
         [this] {
             // A scheme and path make this a URL rather than a host name, so the editor refuses
             // it.
             type("websiteInput", "http://news.example.org/today");
             click("confirm");
         }},
        {"website editor: listed already",
         [this] {
             // The same host set in `bypassSiteList` at the start of the test, so it counts as
             // already listed.
             type("websiteInput", "news.example.org");
             click("confirm");
         },
         [&] { backToRoot(settings()); }},

        {"sign-in", [this] { toPage("login"); }},
        {"sign-in: with Apple", [this] { click("continueWithApple"); }},
        {"sign-in: with Google", [this] { click("continueWithGoogle"); }},
        {"sign-in: the Google window answers for another sign-in",
         [this] { completeGoogle([](const auto&) { return QStringLiteral("?state=x&code=c"); }); }},
        {"sign-in: Google refused by the person",
         [this] {
             // Echoes the attempt's own state with an access_denied error, so the app reads it as
             // the person refusing.
             completeGoogle([](const WebSignInAttempt& attempt) {
                 return QStringLiteral("?error=access_denied&state=") + attempt.state();
             });
         }},
        {"sign-in: Google's token service fails",
         [this] {
             // The token exchange fails with status 500 after a well-formed, matching redirect.
             _backend.route(kGoogleToken, {test::ScriptedReply::json({{"error", "busy"}}, 500)});
             completeGoogle([](const WebSignInAttempt& attempt) {
                 return QStringLiteral("?code=c&state=") + attempt.state();
             });
         }},
        {"sign-in form",
         [&] {
             // The sign-in and sign-up forms share one route; the `type` argument picks which one
             // is built.
             push(login(), "/login/sign", {{QStringLiteral("type"), QStringLiteral("login")}});
         }},
        {"sign-in form: nothing typed", [this] { click("signMain"); }},
        {"sign-in form: no password",
         [this] {
             // With only an address typed, the form is left to complain about the missing
             // password.
             type("signEmail", "ana@example.com");
             click("signMain");
         },
         [&] { login().pop(); }},
        {"sign-up form",
         [&] {
             push(login(), "/login/sign", {{QStringLiteral("type"), QStringLiteral("reg")}});
         }},
        {"sign-up form: not the same",
         [this] {
             type("signEmail", "ana@example.com");
             // The two passwords differ only in one letter's case, so the mismatch check is what
             // fires.
             type("signPassword", "correct horse");
             type("signConfirm", "correct horsE");
             click("signMain");
         },
         [&] { login().pop(); }},
        {"password recovery", [&] { push(login(), "/forgot"); }},
        {"password recovery: no address", [this] { click("forgotCodeButton"); },
         [&] { login().pop(); }},
        {"sign-in by QR code",
         [&] {
             push(login(), "/login/qrcode");
             // The QR code arrives asynchronously, so the look waits until it is shown rather than
             // catching the empty view.
             EXPECT_TRUE(waitUntil([this] {
                 const auto* code = _page->findChild<QrCodeView*>(QStringLiteral("qrCode"));
                 return code != nullptr && code->hasCode();
             }));
         },
         [&] { login().pop(); }},

        {"the tray's menu", [this] { _tray->popup(QPoint(10, 10)); }, [this] { _tray->hide(); }},
    });
}

}  // namespace
}  // namespace untranslated_texts_test_
}  // namespace tolvex
