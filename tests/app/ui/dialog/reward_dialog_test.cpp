#include "ui/dialog/reward_dialog.h"

#include <memory>

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>

#include <gtest/gtest.h>

#include "controller/user_controller.h"
#include "di/service_registry.h"
#include "services/api_endpoint_resolver.h"
#include "support/controllers/controller_test_base.h"
#include "support/ui/screenshot.h"
#include "support/ui/window_fixture.h"
#include "ui/nav/window_shell.h"

namespace tolvex {
namespace reward_dialog_test_ {
namespace {

using test::waitUntil;

constexpr qint64 kTwoDays = 2 * 86'400'000;

// The reward dialog as the user controller opens it, through the window's shell.
class RewardDialogTest : public test::ControllerTestBase {
protected:
    void SetUp() override {
        ControllerTestBase::SetUp();
        _user = ServiceRegistry::instance().put(std::make_unique<UserController>());
        _windowShell.setRewardDialogFactory(
            [this](qint64 ms) { return new RewardDialog(*_user, ms); });
    }
    void TearDown() override {
        // The controller's start-up guest sign-in ends with the case: left running, it would
        // fail against this case's stand-in once it is gone, inside the next case, whose top-up
        // request waits for a sign-in.
        EXPECT_TRUE(waitUntil([this] { return !_user->guestSignInUnderWay(); }));
        // A request the stand-in refused may have started an endpoint race that nobody waits
        // for; joined here, it ends with the case instead of being left suspended.
        test::runTask(ApiEndpointResolver::race());
        ControllerTestBase::TearDown();
    }

    QString text(const char* name) {
        auto* label = _window.layers.findChild<QLabel*>(QString::fromLatin1(name));
        return label != nullptr ? label->text() : QString();
    }
    QWidget* widget(const char* name) {
        return _window.layers.findChild<QWidget*>(QString::fromLatin1(name));
    }
    qsizetype webTokenRequests() const { return requestsTo("/web/user/token").size(); }

    UserController* _user = nullptr;
    test::WindowFixture _window;
    WindowShell _windowShell{_window.layers, _window.scope};
};

TEST_F(RewardDialogTest, ItSaysHowMuchFreeTimeWasGranted) {
    UiShell::instance().showRewardDialog(kTwoDays);
    ASSERT_EQ(_window.navigator().dialogCount(), 1);
    EXPECT_EQ(text("rewardTitle"), QStringLiteral("Free VIP"));
    EXPECT_EQ(text("rewardFreeTime"), QStringLiteral("2 Days"));
    EXPECT_EQ(text("rewardCongratulation"),
              QStringLiteral("Congratulations, you have received Free VIP time today:"));
    EXPECT_EQ(qobject_cast<QAbstractButton*>(widget("rewardGoPremium"))->text(),
              QStringLiteral("Go Premium"));
    EXPECT_EQ(widget("rewardDialog")->size(), QSize(350, 500));
    test::saveScreenshot(&_window.layers, QStringLiteral("reward_dialog"));
}

TEST_F(RewardDialogTest, EveryWayOutClosesItAndGoPremiumOpensTheTopUpPage) {
    struct Case {
        const char* control;
        qsizetype topUps;
        // What a screen reader calls it.
        const char* name;
    };
    for (const Case& c : {Case{"rewardClose", 0, "Close"}, Case{"rewardCloseMark", 0, "Close"},
                          Case{"barrier", 0, nullptr}, Case{"rewardGoPremium", 1, "Go Premium"}}) {
        SCOPED_TRACE(c.control);
        const qsizetype before = webTokenRequests();
        UiShell::instance().showRewardDialog(kTwoDays);
        ASSERT_EQ(_window.navigator().dialogCount(), 1);
        if (c.name != nullptr) {
            EXPECT_EQ(
                QAccessible::queryAccessibleInterface(widget(c.control))->text(QAccessible::Name),
                QString::fromLatin1(c.name));
        }
        const QPoint at = c.name == nullptr ? QPoint(10, 10) : _window.centreOf(widget(c.control));
        _window.clickAt(at);
        EXPECT_EQ(_window.navigator().dialogCount(), 0);
        EXPECT_TRUE(waitUntil([&] { return webTokenRequests() == before + c.topUps; }));
    }
}

}  // namespace
}  // namespace reward_dialog_test_
}  // namespace tolvex
