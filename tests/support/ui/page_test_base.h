#pragma once

#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QPointer>
#include <QString>

#include "common/json.h"
#include "controller/user_controller.h"
#include "support/controllers/controller_test_base.h"
#include "support/ui/window_fixture.h"
#include "ui/dialog/alert.h"

namespace tolvex::test {

// For tests of the account, device, message and referral pages: the controller fixture (the
// stand-in backend, the platform's fakes, a recording shell and toasts) with a shown window
// whose root navigation is the engine's navigation root, and a signed-in user controller fed
// by the stand-in.
class PageTestBase : public ControllerTestBase {
protected:
    static constexpr char kUser[] = "/v1/user";
    static constexpr char kSessions[] = "/v1/user/user_session";
    static constexpr char kMessages[] = "/v1/message";
    static constexpr char kLogin[] = "/v1/user/login";
    static constexpr char kKickOut[] = "/v1/user/kick_device";
    static constexpr char kWebToken[] = "/web/user/token";
    static const inline QString kToken = QStringLiteral("stored-token");

    void SetUp() override;
    void TearDown() override;

    // A stored session whose account, sessions and messages the stand-in answers with; returns
    // once the controller holds all three.
    UserController& signIn(const Json& user, const Json& sessions = Json::array(),
                           const Json& messages = Json::array());
    // Shows `page` as the window's root page, at `size`.
    template <typename Page>
    Page* show(Page* page, QSize size = {980, 600}) {
        _window->navigator().setRoot(page);
        _window->layers.resize(size);
        QCoreApplication::processEvents();
        return page;
    }
    // The named child of the window's content, or null.
    template <typename W = QWidget>
    W* find(const char* name) const {
        return _window->layers.findChild<W*>(QString::fromLatin1(name));
    }
    // Clicks the named button through the window.
    void click(const char* name);
    // The alert that is open, once there is one (null after a wait in vain).
    Alert* openAlert() const;
    // Answers the open alert with OK or Cancel.
    void answerAlert(bool ok);
    // Presses `key` in the open alert, where its keyboard focus is, as a user would, and waits
    // until the alert has gone.
    void pressInAlert(Qt::Key key);
    // Moves the controller's clock past the pause between two session fetches.
    void passSessionPause() { _now += UserController::kSessionFetchInterval; }

    std::unique_ptr<WindowFixture> _window;
    UserController* _user = nullptr;
    std::chrono::steady_clock::time_point _now{};

private:
    static void waitUntilGone(const QPointer<Alert>& alert);
};

}  // namespace tolvex::test
