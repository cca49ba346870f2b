/*
 * Tests the premium dialog as the window shell opens it for a signed-in free account: its reason
 * text and upgrade label, that upgrade closes it and sends one web-token request, that the close
 * mark and a barrier click close it with no such request, and that Tab alternates between its two
 * buttons. SetUp gives a fresh shell a factory and asks it to show the dialog, so each case starts
 * with exactly one dialog open. TearDown drops the shell before the base tears the window down.
 */
#include "ui/dialog/premium_dialog.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "support/ui/page_test_base.h"
#include "ui/nav/window_shell.h"

namespace tolvex {
namespace premium_dialog_test_ {
namespace {

using test::waitUntil;

// The dialog as the node controller opens it: through the shell, over the whole window.
class PremiumDialogTest : public test::PageTestBase {
protected:
    void SetUp() override {
        PageTestBase::SetUp();
        // Level 0 is the free plan, the one the account page shows as Free Account.
        signIn({{"id", 7}, {"role", "email"}, {"level", 0}});
        _shell = std::make_unique<WindowShell>(_window->layers, _window->scope);
        _shell->setPremiumDialogFactory([this] { return new PremiumDialog(*_user); });
        _shell->showPremiumDialog();
        // Lets any queued work from showPremiumDialog run before the dialog is counted.
        QCoreApplication::processEvents();
        ASSERT_EQ(_window->navigator().dialogCount(), 1);
    }
    void TearDown() override {
        // The shell goes first, since it was built on the window's layers and scope, which the
        // base tears down.
        _shell.reset();
        PageTestBase::TearDown();
    }
    bool closed() const { return _window->navigator().dialogCount() == 0; }

    std::unique_ptr<WindowShell> _shell;
};

TEST_F(PremiumDialogTest, TheUpgradeButtonOpensTheTopUpPageAndClosesAtOnce) {
    EXPECT_EQ(find<QLabel>("premiumReason")->text(),
              QStringLiteral("To connect to this network, you need to upgrade to the premium "
                             "plan. Please proceed with the upgrade promptly."));
    EXPECT_EQ(find<QAbstractButton>("premiumUpgrade")->text(),
              QStringLiteral("Upgrade to the premium"));
    click("premiumUpgrade");
    EXPECT_TRUE(closed());
    // The top-up request is sent asynchronously, so it is waited for; exactly one must arrive.
    EXPECT_TRUE(waitUntil([this] { return requestsTo(kWebToken).size() == 1; }));
}

TEST_F(PremiumDialogTest, TheCloseMarkClosesIt) {
    EXPECT_EQ(QAccessible::queryAccessibleInterface(find("premiumClose"))->text(QAccessible::Name),
              QStringLiteral("Close"));
    click("premiumClose");
    EXPECT_TRUE(closed());
    EXPECT_TRUE(requestsTo(kWebToken).isEmpty());
}

// Tab meets the controls in the order they are read: the action on the card, then the close
// mark below it, and round again (by way of the dialog itself, which a screen reader names).
TEST_F(PremiumDialogTest, TabReachesTheActionBeforeTheCloseMark) {
    // Tab is sent to the window handle, so the window must be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&_window->layers));
    QStringList buttons;
    // Six presses leave room for stops on the dialog itself, which is no button and is not
    // recorded; the first four buttons reached must alternate.
    for (int step = 0; step < 6; ++step) {
        QTest::keyClick(_window->layers.windowHandle(), Qt::Key_Tab);
        if (auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget())) {
            buttons.append(button->objectName());
        }
    }
    ASSERT_GE(buttons.size(), 4);
    EXPECT_EQ(buttons.mid(0, 4),
              (QStringList{QStringLiteral("premiumUpgrade"), QStringLiteral("premiumClose"),
                           QStringLiteral("premiumUpgrade"), QStringLiteral("premiumClose")}));
}

TEST_F(PremiumDialogTest, AClickOnTheBarrierClosesItAndOneOnTheCardDoesNot) {
    // A click inside the card must not count as a tap on the barrier.
    _window->clickAt(_window->centreOf(find("premiumCard")));
    EXPECT_FALSE(closed());
    // The point (5,5) lies outside the card, on the barrier.
    _window->clickAt({5, 5});
    EXPECT_TRUE(closed());
    EXPECT_TRUE(requestsTo(kWebToken).isEmpty());
}

}  // namespace
}  // namespace premium_dialog_test_
}  // namespace tolvex
