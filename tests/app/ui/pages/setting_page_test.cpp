/*
 * Tests the settings tab through SettingsFixture. Each test opens the settings, finds widgets by
 * object name and drives them with taps and keys. It then checks the controllers behind nodes()
 * and common(), the global app data, the toasts and the platform record. The service-row tests
 * start the fake helper listening and move the fixture's clock past the cached answer, so that a
 * tap makes the row ask again. runtimeCopy creates the package file the installer is opened from.
 * The last tests cover the tab's route stack: a pushed page survives the tab leaving the screen,
 * and an unknown route throws and leaves the stack at its root.
 */
#include "ui/pages/setting_page.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "common/clash_const.h"
#include "common/global_data.h"
#include "controller/helper_installer.h"
#include "settings_fixture.h"
#include "support/qt_printers.h"
#include "ui/widgets/setting_item.h"
#include "ui/widgets/setting_section.h"

namespace tolvex {
namespace setting_page_test_ {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

class SettingPageTest : public test::SettingsFixture {
protected:
    QLineEdit* portInput() { return find<QLineEdit>(QStringLiteral("proxyPortInput")); }
    SystemServiceItem* serviceRow() {
        return find<SystemServiceItem>(QStringLiteral("privilegedService"));
    }

    // Puts the package where the runtime folder keeps a copy.
    static QString runtimeCopy() {
        // Opening with WriteOnly creates an empty file, and only its presence at that path
        // matters; EXPECT is used because ASSERT cannot return from a function with a value.
        const QString path =
            QDir(ClashCoreConst::appSupportPath()).filePath(HelperInstaller::kPackageName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
};

TEST_F(SettingPageTest, TheListShowsItsEntriesInOrder) {
    openSettings();
    // Captions and row titles from the top, as a reader meets them.
    QStringList texts;
    // Only direct children of the list are walked, so each row adds one text: a section adds its
    // caption and any other row adds its "title" or "aboutUs" label.
    for (QWidget* row : find(QStringLiteral("settingList"))
                            ->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (auto* section = qobject_cast<SettingSection*>(row)) {
            texts.append(section->text());
        } else if (auto* title = row->findChild<QLabel*>(QStringLiteral("title"))) {
            texts.append(title->text());
        } else if (auto* about = row->findChild<QLabel*>(QStringLiteral("aboutUs"))) {
            texts.append(about->text());
        }
    }
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("Support"), QStringLiteral("Get Support"),
                           QStringLiteral("Language"), QStringLiteral("Language"),
                           QStringLiteral("General"), QStringLiteral("Auto Connect"),
                           QStringLiteral("Run on system startup"),
                           QStringLiteral("Start in background"), QStringLiteral("Advanced"),
                           QStringLiteral("System Service"), QStringLiteral("Privileged Service"),
                           QStringLiteral("Proxy Port"), QStringLiteral("Protocol"),
                           QStringLiteral("Split Tunneling"), QStringLiteral("About Us")}));
    // The defaults before any change: Auto protocol, the shown version and port 20080.
    EXPECT_EQ(find<SettingDetailItem>(QStringLiteral("protocol"))->value(), QStringLiteral("Auto"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("version"))->text(), QStringLiteral("V 1.0.3.12"));
    EXPECT_EQ(portInput()->text(), QStringLiteral("20080"));
}

TEST_F(SettingPageTest, TheProxyPortIsCheckedAndStoredOnlyWhenTheInputLosesTheFocusOrOnReturn) {
    openSettings();
    QLineEdit* input = portInput();
    reveal(input);
    struct Case {
        const char* typed;
        // None: refused.
        const char* stored;
        // What sends the text: the focus moving on, or Return, which leaves the focus.
        Qt::Key key = Qt::Key_Tab;
    };
    // Leading zeros are kept as typed, while 0, 70000, letters, inner blanks, signs and an empty
    // or blank input are refused; the last two cases send with Return instead of Tab.
    const Case cases[] = {{"8080", "8080"},
                          {"0080", "0080"},
                          {"0", nullptr},
                          {"70000", nullptr},
                          {"80a", nullptr},
                          // Blanks around the number are dropped, blanks inside it are not.
                          {" 8080 ", "8080"},
                          {"80 80", nullptr},
                          {"   ", nullptr},
                          {"-1", nullptr},
                          {"", nullptr},
                          {"8443 ", "8443", Qt::Key_Return},
                          {"+1", nullptr, Qt::Key_Return}};
    // The one toast every refused case must raise, and no accepted case may raise.
    const QString invalid = texts().invalidPortNumberpleaseCheck();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A refused value leaves this earlier value stored, and the input is set back to it.
        const QString before = nodes().proxyPort();
        _toasts.clear();
        tap(input);
        ASSERT_TRUE(input->hasFocus());
        // Ctrl+A then Backspace empties the input, so each case starts from no text.
        QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(input, Qt::Key_Backspace);
        QTest::keyClicks(input, QString::fromLatin1(c.typed));
        // Nothing is checked while the input has the focus.
        EXPECT_EQ(nodes().proxyPort(), before);
        EXPECT_TRUE(_toasts.empty());

        QTest::keyClick(input, c.key);
        // Tab hands the focus on, while Return checks the text and keeps the focus in the input.
        EXPECT_EQ(input->hasFocus(), c.key == Qt::Key_Return);
        const QString expected = c.stored ? QString::fromLatin1(c.stored) : before;
        EXPECT_EQ(nodes().proxyPort(), expected);
        EXPECT_EQ(GlobalData::appData().proxyPort, expected);
        EXPECT_EQ(input->text(), expected);
        // An accepted port raises no toast, and a refused one raises exactly one.
        EXPECT_EQ(_toasts, c.stored ? std::vector<QString>{} : std::vector{invalid});
    }
}

TEST_F(SettingPageTest, TheSwitchRowsFlipTheirSettingAndFollowTheController) {
    openSettings();
    auto* autoConnect = find<SettingToggleItem>(QStringLiteral("autoConnect"));
    auto* startUp = find<SettingToggleItem>(QStringLiteral("runOnSystemStartup"));
    auto* background = find<SettingToggleItem>(QStringLiteral("startInBackground"));
    // Each tap flips one setting; run-on-startup also asks the platform once to add a login item.
    tap(autoConnect);
    tap(startUp);
    EXPECT_TRUE(common().autoConnect());
    EXPECT_TRUE(common().startUp());
    EXPECT_EQ(_platform.record().loginItemChanges, std::vector<bool>{true});
    EXPECT_TRUE(autoConnect->value());
    EXPECT_TRUE(startUp->value());
    EXPECT_FALSE(background->value());
    // A second tap flips the setting back and the row follows.
    tap(autoConnect);
    EXPECT_FALSE(common().autoConnect());
    EXPECT_FALSE(autoConnect->value());
    // A change made elsewhere shows at once.
    common().setBackground(true);
    EXPECT_TRUE(background->value());
}

TEST_F(SettingPageTest, TheServiceRowShowsTheHelpersAnswerAndAsksAgainAfterATap) {
    openSettings();
    SystemServiceItem* row = serviceRow();
    // No daemon listens: the missing form, also while the answer is pending.
    EXPECT_EQ(row->status(), QStringLiteral("Service Missing"));
    EXPECT_EQ(row->action(), QStringLiteral("Repair"));
    // Letting the pending answer arrive does not change the row while nothing listens.
    QCoreApplication::processEvents();
    EXPECT_EQ(row->action(), QStringLiteral("Repair"));

    ASSERT_TRUE(_helper.listen());
    _now += 6s;  // past the cached answer
    // With the package present, the tap opens it and the row then asks the helper again.
    const QString package = runtimeCopy();
    reveal(row);
    tap(row);
    // The helper's answer turns the row into "Service Normal" with a "Reinstall" action, and no
    // toast is raised.
    ASSERT_TRUE(waitUntil([row] { return row->action() == QStringLiteral("Reinstall"); }));
    EXPECT_EQ(row->status(), QStringLiteral("Service Normal"));
    EXPECT_EQ(_platform.record().openedPaths, std::vector{package});
    EXPECT_TRUE(_toasts.empty());
}

TEST_F(SettingPageTest, WithoutAnInstallerATapSaysSoAndStillAsksTheHelper) {
    openSettings();
    SystemServiceItem* row = serviceRow();
    reveal(row);
    ASSERT_TRUE(_helper.listen());
    _now += 6s;
    // With no package the tap toasts that the installer is missing, opens nothing, and still asks
    // the helper.
    tap(row);
    ASSERT_TRUE(waitUntil([row] { return row->action() == QStringLiteral("Reinstall"); }));
    EXPECT_EQ(_toasts, std::vector{texts().installerNotFound()});
    EXPECT_TRUE(_platform.record().openedPaths.empty());
}

TEST_F(SettingPageTest, TapsWhileTheInstallerOpensDoNotOpenItAgain) {
    // Each open takes 300 ms on the fake platform, so the three taps land while the first is still
    // open.
    _platform.record().openPathDuration = 300ms;
    openSettings();
    runtimeCopy();
    SystemServiceItem* row = serviceRow();
    reveal(row);
    tap(row);
    tap(row);
    tap(row);
    // Only one open ends, because the later taps during it were ignored.
    ASSERT_TRUE(waitUntil([this] { return _platform.record().openPathsEnded == 1; }));
    EXPECT_EQ(_platform.record().openedPaths.size(), 1u);
    // Once it has ended, a tap opens it again.
    tap(row);
    ASSERT_TRUE(waitUntil([this] { return _platform.record().openPathsEnded == 2; }));
    EXPECT_EQ(_platform.record().openedPaths.size(), 2u);
}

TEST_F(SettingPageTest, CheckUpdateAsksTheBackendAndSaysWhenTheVersionIsTheLatest) {
    // The backend answers that there is no new version: one request, then one toast.
    answer("/v1/app/version", {{"hasNewVersion", false}});
    openSettings();
    auto* button = find<QAbstractButton>(QStringLiteral("checkUpdate"));
    reveal(button);
    tap(button);
    ASSERT_TRUE(waitUntil([this] { return !_toasts.empty(); }));
    EXPECT_EQ(_toasts, std::vector{texts().itIsAlreadyTheLatestVersion()});
    EXPECT_EQ(requestsTo("/v1/app/version").size(), 1);
}

TEST_F(SettingPageTest, APushedPageIsStillOnTopAfterTheTabWasOffScreen) {
    openSettings();
    // The window's page view holds the tab beside another page.
    auto* pages = new QStackedWidget;
    auto* home = new QWidget;
    // The settings navigator and a bare page share a stacked view that is set as the window's
    // root.
    _window->navigator().setRoot(pages);
    pages->addWidget(_navigator);
    pages->addWidget(home);
    // Tapping the language row pushes "/language" onto the tab's routes.
    tap(find(QStringLiteral("language")));
    ASSERT_EQ(routes().currentRouteName(), QStringLiteral("/language"));
    // Switching the stack to the other page and back must not reset the tab's route stack.
    pages->setCurrentWidget(home);
    QCoreApplication::processEvents();
    pages->setCurrentWidget(_navigator);
    EXPECT_EQ(routes().currentRouteName(), QStringLiteral("/language"));
    EXPECT_TRUE(currentPage()->isVisible());
}

TEST_F(SettingPageTest, ARouteOutsideTheTableFails) {
    openSettings();
    try {
        // A route not in the tab's table throws instead of showing an empty page.
        routes().push(QStringLiteral("/nowhere"));
        ADD_FAILURE() << "no InvalidRouteException";
    } catch (const InvalidRouteException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid route: /nowhere"));
    }
    // The failed push leaves the stack at its root route.
    EXPECT_EQ(routes().currentRouteName(), QStringLiteral("/"));
}

}  // namespace
}  // namespace setting_page_test_
}  // namespace tolvex
