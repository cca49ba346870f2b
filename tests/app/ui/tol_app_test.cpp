#include "tol_app.h"

#include <memory>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "bean/user_update.h"
#include "common/global_data.h"
#include "controller/common_controller.h"
#include "controller/node_controller.h"
#include "controller/ui_shell.h"
#include "di/service_registry.h"
#include "generated/localization_scope.h"
#include "platform/platform.h"
#include "support/controllers/controller_test_base.h"
#include "support/ui/screenshot.h"
#include "ui/nav/root_navigator.h"
#include "ui/nav/window_layers.h"
#include "ui/pages/main_page.h"
#include "ui/pages/tab_view.h"
#include "ui/shell/app_tray.h"
#include "ui/style/scale.h"
#include "ui/widgets/share_sheet.h"

namespace tolvex {
namespace tol_app_test_ {
namespace {

using test::waitUntil;

// A screen with room for the whole window, whatever the offscreen platform's own one offers.
const QRect kLargeScreen(0, 0, 1280, 800);

// The root view over the real registry set-up (the engine's services with the fake network
// settings tool, and the three controllers) against the stand-in backend.
class TolAppTest : public test::ControllerTestBase {
protected:
    // The app goes first. Node work it left running is then waited on until settled, before the
    // base class tears down.
    void TearDown() override {
        _app.reset();
        if (auto* nodes = ServiceRegistry::instance().find<NodeController>()) {
            waitUntil([nodes] { return nodes->settled(); });
        }
        ControllerTestBase::TearDown();
    }

    // The defaults are a tray present, an English system and `kLargeScreen`. Each seam captures
    // its value by copy. The end-process seam stores the code in `_exitCode` instead of ending the
    // process, so tray Exit can be tested.
    TolApp& makeApp(bool trayAvailable = true, QLocale system = QLocale(QLocale::English),
                    QRect screenArea = kLargeScreen) {
        TolAppSeams seams;
        seams.services = serviceSeams();
        seams.trayAvailable = [trayAvailable] { return trayAvailable; };
        seams.systemLocale = [system] { return system; };
        seams.endProcess = [this](int code) { _exitCode = code; };
        seams.screenArea = [screenArea] { return screenArea; };
        _app = std::make_unique<TolApp>(std::move(seams));
        return *_app;
    }
    // It waits up to 20 seconds for `ready`. The check is EXPECT, not ASSERT, so the app is
    // returned even on a timeout.
    TolApp& startApp() {
        TolApp& app = makeApp();
        app.start();
        app.setUpWindow();
        EXPECT_TRUE(waitUntil([&] { return app.ready(); }, std::chrono::seconds(20)));
        return app;
    }
    // It dereferences without a check, so call it only once the window holds a
    // `LocalizationScope`.
    LocalizationScope& scope() { return *_app->window().findChild<LocalizationScope*>(); }
    QString rootName() const { return _app->layers().navigator().root()->objectName(); }

    std::unique_ptr<TolApp> _app;
    std::optional<int> _exitCode;
};

// The stored locale is set before the app is built, so the main page comes up in German.
// "Startseite" is the label the highlighted first side-bar entry must show in German.
TEST_F(TolAppTest, ASpinnerShowsUntilTheRegistryStandsThenTheMainPageInTheStoredLanguage) {
    GlobalData::appData().currentLocale = QStringLiteral("de");
    TolApp& app = makeApp();
    // Before `start`, the navigator's root is the spinner.
    EXPECT_EQ(rootName(), QStringLiteral("startUpSpinner"));
    app.start();
    app.setUpWindow();
    ASSERT_TRUE(waitUntil([&] { return app.ready(); }, std::chrono::seconds(20)));
    EXPECT_EQ(rootName(), QStringLiteral("mainPage"));
    EXPECT_NE(ServiceRegistry::instance().find<UserController>(), nullptr);
    EXPECT_NE(ServiceRegistry::instance().find<CommonController>(), nullptr);
    EXPECT_EQ(scope().locale()->languageCode(), QStringLiteral("de"));
    auto* page = app.window().findChild<MainPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->sideBar()->highlight()->item().text, QStringLiteral("Startseite"));
    test::saveScreenshot(&app.window(), QStringLiteral("tol_app_de"));
}

TEST_F(TolAppTest, AfterAnAccountDeletionTheRootIsANewMainPage) {
    TolApp& app = startApp();
    // A `QPointer` turns null once the old page is deleted, which is how the test sees it go.
    const QPointer<QWidget> before = app.layers().navigator().root();
    UiShell::instance().replaceRootWithMainPage();
    QWidget* after = app.layers().navigator().root();
    EXPECT_NE(after, before.data());
    EXPECT_EQ(after->objectName(), QStringLiteral("mainPage"));
    // The old root is deleted later, not at once, so deferred deletes are run before checking.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before.isNull());
}

// The backend answers the deletion with a new guest, whose token gets an account, sessions and
// messages of its own. Afterwards the window shows home, and nothing of the deleted account is
// left on any page: not its sessions (which the pause between two session fetches would keep),
// not its messages (which the guest's answer, without a list, would leave).
TEST_F(TolAppTest, AfterAnAccountDeletionTheNewMainPageShowsHomeAndNothingOfTheAccount) {
    // The same device is listed three times, so the account has three sessions.
    const Json device = {
        {"device", {{"eid", 9}, {"deviceName", "Ana's Mac"}, {"osType", "Macos"}}}};
    answer("/v1/user/login", {{"token", "account-token"}}, "POST");
    answer("/v1/user",
           {{"id", 7},
            {"eid", 9},
            {"userNumber", 83125407},
            {"role", "email"},
            {"level", 1},
            {"email", "ana@example.com"},
            {"expireTime", 1767225600000}},
           "GET");
    answer("/v1/user/user_session",
           {{"maxClient", 3}, {"list", Json::array({device, device, device})}}, "GET");
    answer("/v1/message", {{"list", Json::array({{{"id", 1}, {"title", "Welcome"}}})}}, "GET");
    answer("/v1/user/get_free_time", {{"quantity", 0}, {"time", 0}}, "POST");
    answer("/v1/app/version", {{"hasNewVersion", false}}, "POST");
    // Two conditions separate the calls. One is a login whose body carries `loginType` `delete`.
    // The other is any request carrying the guest token that the deletion returns.
    const test::RouteCondition deletion{.body = {{"loginType", "delete"}}};
    const test::RouteCondition guest{.headers = {{"Authorization", "Bearer guest-token"}}};
    using test::ScriptedReply;
    _backend.route("/v1/user/login", {ScriptedReply::envelope({{"token", "guest-token"}})}, "POST",
                   deletion);
    _backend.route("/v1/user",
                   {ScriptedReply::envelope(
                       {{"id", 8}, {"eid", 10}, {"userNumber", 5550001}, {"role", "guest"}})},
                   "GET", guest);
    _backend.route("/v1/user/user_session",
                   {ScriptedReply::envelope({{"maxClient", 1}, {"list", Json::array()}})}, "GET",
                   guest);
    // The guest's message answer has no list field. This is the case in which the deleted
    // account's messages could stay behind.
    _backend.route("/v1/message", {ScriptedReply::envelope(Json::object())}, "GET", guest);

    TolApp& app = startApp();
    auto& user = *ServiceRegistry::instance().find<UserController>();
    auto& common = *ServiceRegistry::instance().find<CommonController>();
    // The test waits until the account is logged in, has its three sessions and has a new message,
    // so that everything later removed was first present.
    ASSERT_TRUE(waitUntil(
        [&] { return user.isLogin() && user.userSession().list.size() == 3 && user.hasNewMsg(); }));
    // It moves off home before the deletion, so the return to home afterwards is visible. For the
    // account, side-bar entry 1 shows page index 2.
    common.tapSidebarEntry(1);
    ASSERT_EQ(common.pageIndex(), 2);

    // The deletion is run to completion. The navigator's root must then be a `MainPage`.
    test::runTask(user.loginDelete());
    auto* page = qobject_cast<MainPage*>(app.layers().navigator().root());
    ASSERT_NE(page, nullptr);
    const auto shownKey = [page] {
        return page->tabView()->currentWidget()->property("pageKey").toString();
    };
    EXPECT_EQ(shownKey(), QStringLiteral("home"));
    EXPECT_EQ(page->sideBar()->selectedIndex(), 0);
    // The guest user arrives later. `processEvents` lets its answers land before the lists are
    // checked.
    ASSERT_TRUE(waitUntil([&] { return user.userData().role == u"guest"; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(user.userSession().list.empty());
    EXPECT_TRUE(user.messageList().empty());
    // With the message list empty, row 3 carries no badge.
    EXPECT_FALSE(page->sideBar()->row(3)->hasBadge());

    // What the pages show now: My Account leads a guest to the sign-in page, and the account
    // page, were it shown, has none of the deleted account's devices.
    common.toPage(QStringLiteral("account"));
    // The device count reads 0 because the guest's session list is empty.
    auto* count = page->findChild<QLabel*>(QStringLiteral("deviceCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), QStringLiteral("Total Device: 0"));
    // It waits for the animated highlight to reach the row, so the picture is not caught mid-move.
    // The wait's result is ignored, so a timeout still saves a picture.
    const auto photograph = [&](int entry, const QString& name) {
        SideBarAnimated* sideBar = page->sideBar();
        waitUntil(
            [&] { return sideBar->highlight()->geometry() == sideBar->row(entry)->geometry(); });
        test::saveScreenshot(&app.window(), name);
    };
    // The pages are photographed in English, in Arabic (a right-to-left script) and in Greek.
    for (const char* language : {"en", "ar", "el"}) {
        common.setLocale(AppLocale(QString::fromLatin1(language)));
        common.toPage(QStringLiteral("home"));
        photograph(0, QStringLiteral("after_deletion_home_") + QLatin1String(language));
        // For the guest, side-bar entry 1 shows the sign-in page, not the account page.
        common.tapSidebarEntry(1);
        EXPECT_EQ(shownKey(), QStringLiteral("login"));
        photograph(1, QStringLiteral("after_deletion_my_account_") + QLatin1String(language));
    }
}

// Space would press a button that held the focus: at start the renewal pill did.
TEST_F(TolAppTest, NoButtonHoldsTheKeyboardFocusAtStartOrOnANewMainPage) {
    TolApp& app = startApp();
    app.window().activateWindow();
    // Focus is only checked once the window is truly active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app.window()));
    // Focus rests on the page itself, not on any button inside it.
    EXPECT_EQ(QApplication::focusWidget(), app.window().findChild<MainPage*>());
    UiShell::instance().replaceRootWithMainPage();
    // `processEvents` lets the new root take the focus before it is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), app.layers().navigator().root());
}

TEST_F(TolAppTest, TheWindowIsFixedCentredAndTitled) {
    TolApp& app = makeApp();
    // `setUpWindow` alone, without `start`, already sizes, centres, titles and shows the window.
    app.setUpWindow();
    QWidget& window = app.window();
    // Minimum and maximum both equal the size, so the window cannot be resized.
    EXPECT_EQ(window.size(), TolApp::kWindowSize);
    EXPECT_EQ(window.minimumSize(), TolApp::kWindowSize);
    EXPECT_EQ(window.maximumSize(), TolApp::kWindowSize);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tolvex"));
    // Centred to the pixel that an even size allows.
    const QPoint off = window.geometry().center() - kLargeScreen.center();
    // A Manhattan distance of up to 2 allows the window to be one pixel off centre on each axis.
    EXPECT_LE(off.manhattanLength(), 2) << off.x() << ", " << off.y();
    EXPECT_TRUE(window.isVisible());
}

// A scaled screen has fewer points than pixels: 1024 pixels at 1.5 are 682 points, where the
// window of 700 stood 9 points above the screen and 9 below it.
TEST_F(TolAppTest, TheWholeWindowStaysOnASmallOrScaledScreen) {
    struct Case {
        const char* name;
        QRect available;
        QSize size;
    };
    // `windowPlace` keeps the window's shape and shrinks it to fit. At 682 points high the width
    // is 682×500/700 ≈ 487.1, giving 487. At 643 high it is 459.3, giving 459. The narrow case is
    // limited by width instead: 400×700/500 gives 560 high.
    const Case cases[] = {
        {"roomy", QRect(0, 0, 1280, 800), TolApp::kWindowSize},
        {"exactly the window", QRect(0, 0, 500, 700), TolApp::kWindowSize},
        {"1024 pixels at 1.5", QRect(0, 0, 853, 682), QSize(487, 682)},
        {"below a menu bar, off the origin", QRect(1280, 25, 1024, 643), QSize(459, 643)},
        {"narrow", QRect(0, 0, 400, 900), QSize(400, 560)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect place = TolApp::windowPlace(c.available);
        EXPECT_EQ(place.size(), c.size);
        // `contains` also checks the place against an area off the origin, such as the one
        // starting at x 1280 and y 25.
        EXPECT_TRUE(c.available.contains(place)) << place.x() << ", " << place.y();
        const QPoint off = place.center() - c.available.center();
        EXPECT_LE(off.manhattanLength(), 2) << off.x() << ", " << off.y();
    }

    // The window takes that place, fixed, and its pages lay out for its width.
    TolApp& app = makeApp(true, QLocale(QLocale::English), QRect(0, 0, 853, 682));
    app.start();
    app.setUpWindow();
    ASSERT_TRUE(waitUntil([&] { return app.ready(); }, std::chrono::seconds(20)));
    QWidget& window = app.window();
    EXPECT_EQ(window.geometry(), TolApp::windowPlace(QRect(0, 0, 853, 682)));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(app.layers().size(), window.size());
    // The scale factor follows the window's actual width of 487, not the design width, so the
    // pages lay out for what fits.
    EXPECT_DOUBLE_EQ(Scale::instance().factor(), 487 / Scale::kDesignWidth);
}

TEST_F(TolAppTest, BackgroundKeepsTheWindowHiddenOnlyWhereATrayCanBringItBack) {
    struct Case {
        bool background;
        bool tray;
        bool shown;
    };
    // The window stays hidden only when both background is set and a tray exists. Without a tray
    // there is nothing to bring it back, so it is shown.
    for (const Case& c : {Case{false, true, true}, Case{true, true, false}, Case{true, false, true},
                          Case{false, false, true}}) {
        SCOPED_TRACE(::testing::Message() << "background " << c.background << " tray " << c.tray);
        GlobalData::appData().background = c.background;
        TolApp& app = makeApp(c.tray);
        app.setUpWindow();
        EXPECT_EQ(app.window().isVisible(), c.shown);
    }
}

TEST_F(TolAppTest, TheTrayShowsTheWindowAndExitsTheApp) {
    TolApp& app = startApp();
    AppTray* tray = app.tray();
    ASSERT_NE(tray, nullptr);
    const QList<QAction*> items = tray->menu().actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Show"));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), QStringLiteral("Exit"));

    app.window().hide();
    items[0]->trigger();
    EXPECT_TRUE(app.window().isVisible());
    app.window().hide();
    // A context-menu click on the tray leaves the window hidden. Only the trigger click shows it.
    tray->activate(QSystemTrayIcon::Context);
    EXPECT_FALSE(app.window().isVisible());
    tray->activate(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(app.window().isVisible());

    items[2]->trigger();
    EXPECT_FALSE(app.window().isVisible());
    // Exit hides the window at once. The exit code comes later, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return _exitCode.has_value(); }));
    EXPECT_EQ(*_exitCode, 0);
}

TEST_F(TolAppTest, TheTrayIconHasAPictureOfItsOwnForEachSizeATrayDraws) {
    TolApp& app = startApp();
    const QIcon icon = app.tray()->icon().icon();
    for (const int side : AppTray::kIconSizes) {
        SCOPED_TRACE(side);
        const QImage drawn = icon.pixmap(QSize(side, side)).toImage();
        ASSERT_EQ(drawn.size(), QSize(side, side));
        // The mark fills the middle; an unreadable file would leave nothing there.
        EXPECT_EQ(drawn.pixelColor(side / 2, side / 2).alpha(), 255);
    }
    // There are as many stored sizes as `kIconSizes`, so each size has its own picture rather than
    // a scaled one.
    EXPECT_EQ(icon.availableSizes().size(), static_cast<qsizetype>(AppTray::kIconSizes.size()));
}

TEST_F(TolAppTest, TheTrayRelabelsWhenTheLanguageChanges) {
    TolApp& app = startApp();
    ServiceRegistry::instance().find<CommonController>()->setLocale(
        AppLocale(QStringLiteral("de")));
    // The menu is relabelled as soon as the locale changes, with no restart.
    EXPECT_EQ(app.tray()->menu().showAction()->text(), QStringLiteral("Anzeigen"));
    EXPECT_EQ(app.tray()->menu().exitAction()->text(), QStringLiteral("Beenden"));
}

TEST_F(TolAppTest, OnlyAReturnToTheForegroundAsksForTheAccountNotTheFirstActivation) {
    TolApp& app = makeApp();
    int refreshes = 0;
    const EventBus::Subscription counting =
        GlobalData::eventBus().on<UserUpdate>([&](const UserUpdate&) { ++refreshes; });
    // Only two of these seven states are returns to the foreground: the Active after Inactive and
    // the Active after Suspended. The first Active is the first activation, and the repeated
    // Active is no change at all. Neither refreshes the account nor writes a log line, which is
    // why 2 refreshes and 5 log lines are expected.
    for (Qt::ApplicationState state :
         {Qt::ApplicationActive, Qt::ApplicationActive, Qt::ApplicationInactive,
          Qt::ApplicationActive, Qt::ApplicationHidden, Qt::ApplicationSuspended,
          Qt::ApplicationActive}) {
        app.applicationStateChanged(state);
    }
    // Anything queued runs before the refreshes are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(logLines(QStringLiteral("App lifecycle")),
              QStringList({QStringLiteral("INFO [UI] App lifecycle: inactive (may pause)"),
                           QStringLiteral("INFO [UI] App lifecycle: resumed (foreground)"),
                           QStringLiteral("INFO [UI] App lifecycle: hidden"),
                           QStringLiteral("INFO [UI] App lifecycle: paused (background)"),
                           QStringLiteral("INFO [UI] App lifecycle: resumed (foreground)")}));
}

TEST_F(TolAppTest, TheFirstRunStoresTheSystemsLanguageAndShowsItWhenItIsOneOfOurs) {
    struct Case {
        QLocale system;
        const char* stored;
        const char* shown;
    };
    // The system language is stored whenever the app has none. It is shown only when the app
    // offers it: Hebrew is stored as "he", but the app falls back to English. The legacy code "in"
    // becomes "id", and the C locale becomes "en".
    for (const Case& c :
         {Case{QLocale(QStringLiteral("de_DE")), "de", "de"},
          Case{QLocale(QStringLiteral("in_ID")), "id", "id"}, Case{QLocale::c(), "en", "en"},
          Case{QLocale(QStringLiteral("he_IL")), "he", "en"}}) {
        SCOPED_TRACE(c.stored);
        // Clearing the stored locale makes each case a first run.
        GlobalData::appData().currentLocale.clear();
        TolApp& app = makeApp(true, c.system);
        app.start();
        ASSERT_TRUE(waitUntil([&] { return app.ready(); }, std::chrono::seconds(20)));
        EXPECT_EQ(GlobalData::appData().currentLocale, QString::fromLatin1(c.stored));
        // The stored language is queued to be saved.
        EXPECT_TRUE(GlobalData::hasPendingSave());
        EXPECT_EQ(scope().locale()->languageCode(), QString::fromLatin1(c.shown));
        // Between cases, the app is dropped, its node work is let settle, and the registry is
        // cleared, so the next app builds its own.
        _app.reset();
        waitUntil([] { return ServiceRegistry::instance().find<NodeController>()->settled(); });
        ServiceRegistry::instance().clear();
    }
}

TEST_F(TolAppTest, TheShareSheetOpensInTheAppsWindow) {
    TolApp& app = startApp();
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("Tolvex_QR.png"));
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(picture, "PNG"));

    LinuxShareSheet sheet(Platform::systemOpener());
    sheet.share(picture, QRect(0, 0, 300, 700));
    // It opens once the file is read.
    ASSERT_TRUE(waitUntil([&] { return app.window().findChild<ShareSheetWidget*>() != nullptr; }));
    EXPECT_TRUE(app.window().findChild<ShareSheetWidget*>()->isVisible());
}

}  // namespace
}  // namespace tol_app_test_
}  // namespace tolvex
