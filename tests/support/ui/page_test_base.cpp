/*
 * Sets up and tears down the shown window for page tests, and acts for the user in it. SetUp adds
 * the window fixture over the controller fixture and points the navigation root at its navigator.
 * signIn answers the account, session and message requests and registers a user controller whose
 * clock is _now. The click and alert helpers act through the window and wait until each step has
 * taken effect. TearDown drops the window before the controllers it listens to.
 */
#include "support/ui/page_test_base.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include "common/global_data.h"
#include "common/navigation_root.h"
#include "di/service_registry.h"

namespace tolvex::test {

void PageTestBase::SetUp() {
    ControllerTestBase::SetUp();
    if (HasFatalFailure()) {
        return;
    }
    _window = std::make_unique<WindowFixture>();
    // The provider reaches the window through this fixture, so it is only valid while _window
    // lives.
    NavigationRoot::setContextProvider([this] { return _window->navigator().context(); });
}

void PageTestBase::TearDown() {
    // Pages go before the controller they listen to.
    _window.reset();
    // Pages handed to deleteLater while the window went are deleted here, still before the
    // controllers go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ControllerTestBase::TearDown();
}

UserController& PageTestBase::signIn(const Json& user, const Json& sessions, const Json& messages) {
    answer(kUser, user, "GET");
    answer(kSessions, {{"maxClient", 3}, {"list", sessions}}, "GET");
    answer(kMessages, {{"list", messages}}, "GET");
    // The token is in place before the user controller is made, so the controller starts out with
    // a stored session.
    GlobalData::appData().token = kToken;
    UserControllerSeams seams;
    // The controller's clock stands still at _now unless passSessionPause moves it.
    seams.clock = [this] { return _now; };
    _user = ServiceRegistry::instance().put(std::make_unique<UserController>(seams));
    const UserData account = UserData::fromJson(user);
    // Ready only once the account matches, the sessions were asked for and no session fetch is
    // still running, and the messages were asked for and all of them are held.
    const bool ready = waitUntil([&] {
        return _user->userData() == account && !requestsTo(kSessions).isEmpty() &&
               !_user->sessionFetchInFlight() && !requestsTo(kMessages).isEmpty() &&
               _user->messageList().size() == messages.size();
    });
    EXPECT_TRUE(ready) << "the account, its sessions and its messages never arrived";
    // The controller is returned even when the wait failed; the failed expectation is already
    // recorded.
    return *_user;
}

void PageTestBase::click(const char* name) {
    QWidget* button = find(name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isVisible()) << name;
    // As a user would, scroll to it first.
    for (QWidget* above = button->parentWidget(); above != nullptr; above = above->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(above)) {
            scroll->ensureWidgetVisible(button);
        }
    }
    _window->clickAt(_window->centreOf(button));
}

Alert* PageTestBase::openAlert() const {
    Alert* alert = nullptr;
    waitUntil([&alert] {
        // The alert is the active modal widget; anything else counts as no alert.
        alert = qobject_cast<Alert*>(QApplication::activeModalWidget());
        return alert != nullptr;
    });
    return alert;
}

void PageTestBase::answerAlert(bool ok) {
    Alert* alert = openAlert();
    ASSERT_NE(alert, nullptr) << "no alert is open";
    auto* button = alert->findChild<QAbstractButton*>(ok ? QStringLiteral("alertOk")
                                                         : QStringLiteral("alertCancel"));
    ASSERT_NE(button, nullptr);
    // The QPointer turns null once the alert is deleted, which is what waitUntilGone watches.
    const QPointer<Alert> answered(alert);
    QTest::mouseClick(button, Qt::LeftButton);
    waitUntilGone(answered);
}

void PageTestBase::pressInAlert(Qt::Key key) {
    Alert* alert = openAlert();
    ASSERT_NE(alert, nullptr) << "no alert is open";
    const QPointer<Alert> answered(alert);
    // The key goes to the alert's window, so it reaches whichever widget there has the keyboard
    // focus.
    QTest::keyClick(alert->windowHandle(), key);
    waitUntilGone(answered);
}

void PageTestBase::waitUntilGone(const QPointer<Alert>& alert) {
    // The alert goes once its answer has been delivered.
    EXPECT_TRUE(waitUntil([&alert] {
        // The alert is deleted through deleteLater, so deferred deletions are sent on each poll.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alert.isNull();
    }));
}

}  // namespace tolvex::test
