/*
 * Saves screenshots of the account, change-password, device, message, referral and premium-dialog
 * views, each in three languages. SetUp builds a window shell on the test window and applies the
 * language's locale. It also marks message 2 read and signs in with a full account, three device
 * sessions and two messages written in that language. Each test shows one view and calls save,
 * which lets pending events run, fails on any cut-off text and writes an image named after the
 * view and the language code. TearDown drops the shell before the base class tears the window
 * down.
 */
#include <iostream>

#include <QLineEdit>
#include <QListView>

#include <gtest/gtest.h>

#include "common/global_data.h"
#include "support/ui/cut_off.h"
#include "support/ui/page_test_base.h"
#include "support/ui/route_slide.h"
#include "support/ui/screenshot.h"
#include "ui/dialog/premium_dialog.h"
#include "ui/nav/route_stack.h"
#include "ui/nav/window_shell.h"
#include "ui/pages/account_page.h"
#include "ui/pages/device_page.h"
#include "ui/pages/msg_page.h"
#include "ui/pages/share_page.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {
namespace {

// The fields the account, referral and premium views display.
const Json kAccount = {{"id", 7},
                       {"eid", 9},
                       {"userNumber", 83125407},
                       {"role", "email"},
                       {"level", 1},
                       {"email", "ana@example.com"},
                       {"expireTime", 1767225600000},
                       {"agentNum", 12},
                       {"earn", 30.5}};

// One device session: the device's eid, name and OS type, all under the same create time.
Json session(qint64 eid, const char* name, const char* osType) {
    return {{"createTime", 1741305600000},
            {"device", {{"eid", eid}, {"deviceName", name}, {"osType", osType}}}};
}

// The first session carries eid 9, the same as kAccount's eid.
const Json kDeviceSessions =
    Json::array({session(9, "Ana's MacBook Air", "Macos"), session(5, "Pixel 8", "Android"),
                 session(6, "Work laptop", "Windows")});

// One test parameter: the locale code, plus the message texts the backend would send for it.
struct Language {
    const char* code;
    // The messages come from the backend in the user's language.
    const char* title;
    const char* content;
};

// English, a right-to-left language and the language whose texts run longest on these pages.
const Language kLanguages[] = {
    {"en", "New servers in Tokyo",
     "We have added twelve fast servers in Tokyo and Osaka. Connect now and enjoy lower latency "
     "for games and video calls across the whole region."},
    {"ar", "خوادم جديدة في طوكيو",
     "أضفنا اثني عشر خادمًا سريعًا في طوكيو وأوساكا. اتصل الآن واستمتع بزمن استجابة أقل للألعاب "
     "ومكالمات الفيديو في المنطقة كلها."},
    {"el", "Νέοι διακομιστές στο Τόκιο",
     "Προσθέσαμε δώδεκα γρήγορους διακομιστές στο Τόκιο και την Οσάκα. Συνδεθείτε τώρα για "
     "χαμηλότερη καθυστέρηση σε παιχνίδια και βιντεοκλήσεις σε όλη την περιοχή."},
};

// Lets gtest name a parameter by its code in its output instead of dumping the struct's bytes.
void PrintTo(const Language& language, std::ostream* os) {
    *os << language.code;
}

class PageScreenshots : public test::PageTestBase, public ::testing::WithParamInterface<Language> {
protected:
    void SetUp() override {
        PageTestBase::SetUp();
        _shell = std::make_unique<WindowShell>(_window->layers, _window->scope);
        _shell->applyLocale(AppLocale(QString::fromLatin1(GetParam().code)));
        // One type-1 and one type-0 message with the same texts; with id 2 preset as read, the
        // list shows both an unread and a read row.
        const Json messages = Json::array(
            {{{"id", 1}, {"title", GetParam().title}, {"content", GetParam().content}, {"type", 1}},
             {{"id", 2},
              {"title", GetParam().title},
              {"content", GetParam().content},
              {"type", 0}}});
        GlobalData::appData().readMsgIds = {2};
        signIn(kAccount, kDeviceSessions, messages);
    }
    // The shell was built on the window's layers and scope, so it goes before the base class tears
    // them down.
    void TearDown() override {
        _shell.reset();
        PageTestBase::TearDown();
    }

    void save(QWidget* page, const char* name) {
        // Runs pending layout and paint events so the checks and the image see the page as laid
        // out.
        QCoreApplication::processEvents();
        test::expectNothingCutOff(page, &_window->layers);
        // The file name joins the view and the code, so "account" in Arabic gives "account_ar".
        const QString file =
            QString::fromLatin1(name) + u'_' + QString::fromLatin1(GetParam().code);
        std::cout << "screenshot: " << test::saveScreenshot(&_window->layers, file).toStdString()
                  << '\n';
    }

    std::unique_ptr<WindowShell> _shell;
};

TEST_P(PageScreenshots, Account) {
    save(show(new AccountNavigator), "account");
}

// The change of a password and the recovery page it leads to, with the e-mail and the new
// password filled in.
TEST_P(PageScreenshots, ChangePassword) {
    auto* tab = show(new AccountNavigator);
    RouteStack& routes = tab->routes();
    // Each shot waits until the route's slide animation has ended, so no half-moved page is
    // captured.
    routes.push(QStringLiteral("/changePwd"));
    ASSERT_TRUE(test::waitForSlide(routes));
    save(tab, "change_password");
    find<QLineEdit>("newPassword")->setText(QStringLiteral("correct horse"));
    find<QLineEdit>("repeatPassword")->setText(QStringLiteral("correct horse"));
    // Matching passwords confirmed lead on to the "/forgot" route.
    click("changePwdConfirm");
    ASSERT_EQ(routes.currentRouteName(), QStringLiteral("/forgot"));
    ASSERT_TRUE(test::waitForSlide(routes));
    save(tab, "change_password_recovery");
}

TEST_P(PageScreenshots, Devices) {
    save(show(new DevicePage), "devices");
}

TEST_P(PageScreenshots, Messages) {
    save(show(new MsgPage), "messages");
}

TEST_P(PageScreenshots, Referral) {
    // The whole page, which scrolls in a window of the design's height.
    save(show(new SharePage, {980, 1700}), "referral");
}

TEST_P(PageScreenshots, PremiumDialog) {
    // A blank page lies under the dialog; the shell builds the dialog through the factory it is
    // given.
    show(new QWidget);
    _shell->setPremiumDialogFactory([] { return new PremiumDialog; });
    _shell->showPremiumDialog();
    save(find("premiumDialog"), "premium_dialog");
}

// One instance per entry of kLanguages, named by its code, for example
// Languages/PageScreenshots.Account/en.
INSTANTIATE_TEST_SUITE_P(Languages, PageScreenshots, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.code); });

}  // namespace
}  // namespace tolvex
