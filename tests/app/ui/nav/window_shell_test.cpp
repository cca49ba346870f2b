/*
 * Tests WindowShell, which on construction installs itself as UiShell::instance(), as the
 * NavigationRoot context and as the toast presenter, and on destruction takes those hooks away
 * again. Other cases show applyLocale setting the layout direction of the application and the page
 * and sending a language change to each widget, the premium, reward and main-page actions doing
 * nothing until their factories are set, and popRootIfCan closing only the top dialog. The fixture
 * declares the window before the shell, so the shell is destroyed first.
 */
#include "ui/nav/window_shell.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include "common/navigation_root.h"
#include "common/toast.h"
#include "generated/l10n.h"
#include "support/ui/window_fixture.h"

namespace tolvex {
namespace window_shell_test_ {
namespace {

// Counts the language changes it is sent, as a screen that relabels would.
class RelabellingWidget : public QWidget {
public:
    // Counts the LanguageChange events received; the locale case compares it with the number of
    // locales applied.
    int relabels = 0;

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) {
            ++relabels;
        }
        // The base handler still runs for every event, language change or not.
        QWidget::changeEvent(event);
    }
};

class WindowShellTest : public ::testing::Test {
protected:
    test::WindowFixture window;
    WindowShell shell{window.layers, window.scope};
};

TEST_F(WindowShellTest, ItIsTheInstalledShellToastPresenterAndNavigationRoot) {
    EXPECT_EQ(&UiShell::instance(), &shell);
    EXPECT_EQ(NavigationRoot::context(), &window.scope);

    Toast::show(QStringLiteral("Submit Successful!"));
    auto* toast = window.layers.findChild<QLabel*>(QStringLiteral("textToast"));
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), QStringLiteral("Submit Successful!"));
}

TEST(WindowShellLifetime, AGoneShellLeavesTheHooksUnset) {
    test::WindowFixture window;
    { WindowShell shell(window.layers, window.scope); }
    EXPECT_EQ(NavigationRoot::context(), nullptr);
    Toast::show(QStringLiteral("nobody hears this"));
    EXPECT_EQ(window.layers.findChild<QLabel*>(QStringLiteral("textToast")), nullptr);
    // The shell that does nothing answers again.
    UiShell::instance().showLoadingToast();
    // No loading toast reaches the window's layers.
    EXPECT_EQ(window.toasts().loadingToastCount(), 0);
}

TEST_F(WindowShellTest, ApplyingALocaleRelabelsEveryWidgetInItsDirection) {
    struct Case {
        const char* language;
        Qt::LayoutDirection direction;
    };
    // Right-to-left and left-to-right languages alternate, so each pass changes the direction.
    const Case cases[] = {{"ar", Qt::RightToLeft},
                          {"de", Qt::LeftToRight},
                          {"fa", Qt::RightToLeft},
                          {"en", Qt::LeftToRight}};
    auto* screen = new RelabellingWidget;
    // Parented to the page, so it is in the widget tree that receives the language change.
    screen->setParent(window.page);
    int expectedRelabels = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        shell.applyLocale(AppLocale(QString::fromLatin1(c.language)));
        EXPECT_EQ(QApplication::layoutDirection(), c.direction);
        EXPECT_EQ(window.page->layoutDirection(), c.direction);
        // Exactly one more relabel for each locale applied.
        EXPECT_EQ(screen->relabels, ++expectedRelabels);
        EXPECT_EQ(window.scope.locale()->languageCode(), QString::fromLatin1(c.language));
    }
    shell.applyLocale(AppLocale(QStringLiteral("de")));
    // After German is applied, the localized settings string comes from the scope's locale.
    EXPECT_EQ(S::of(&window.scope).settings(), QStringLiteral("Einstellungen"));
}

TEST_F(WindowShellTest, TheDialogsOfLaterScreensDoNothingUntilTheirFactoriesAreSet) {
    shell.showPremiumDialog();
    shell.showRewardDialog(60000);
    shell.replaceRootWithMainPage();
    // None of the three calls opened a dialog or swapped the root.
    EXPECT_EQ(window.navigator().dialogCount(), 0);
    EXPECT_EQ(window.navigator().root(), window.page);

    qint64 rewardGiven = 0;
    // The factory records the milliseconds it is handed, showing that showRewardDialog passes them
    // through unchanged.
    shell.setRewardDialogFactory([&rewardGiven](qint64 ms) {
        rewardGiven = ms;
        return new QLabel(QStringLiteral("reward"));
    });
    shell.setMainPageFactory([] { return new QLabel(QStringLiteral("main page")); });
    shell.showRewardDialog(60000);
    EXPECT_EQ(rewardGiven, 60000);
    // A tap beside the reward dialog closes it.
    window.clickAt({5, 5});
    EXPECT_EQ(window.navigator().dialogCount(), 0);

    shell.replaceRootWithMainPage();
    // With its factory set, the main page replaces the fixture's page as root.
    EXPECT_NE(window.navigator().root(), window.page);
}

TEST_F(WindowShellTest, PopRootIfCanClosesTheTopDialogOnly) {
    // With no dialog open, popRootIfCan leaves the root in place.
    shell.popRootIfCan();
    EXPECT_EQ(window.navigator().root(), window.page);
    window.navigator().showModal(new QLabel(QStringLiteral("one")), {});
    window.navigator().showModal(new QLabel(QStringLiteral("two")), {});
    shell.popRootIfCan();
    // Of the two dialogs only the top one closes.
    EXPECT_EQ(window.navigator().dialogCount(), 1);
}

}  // namespace
}  // namespace window_shell_test_
}  // namespace tolvex
