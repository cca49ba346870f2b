/*
 * Builds the settings tab on a test window, over the base controller fixture. SetUp points the
 * helper client at the scripted daemon with a test-owned clock. It then answers the two start-up
 * endpoints, puts the user, node and common controllers in the registry and waits for their first
 * fetches. Only after that does it build the window and its shell. Tests call openSettings() to
 * put the navigator up. They drive pages through pushed(), tap() and reveal(), and reach the
 * controllers through the registry, so SetUp must have succeeded first.
 */
#include "settings_fixture.h"

#include <unistd.h>

#include <QScrollArea>
#include <QTest>

#include "channel/mac_helper_client.h"
#include "common/global_data.h"
#include "common/toast.h"
#include "controller/user_controller.h"
#include "di/service_registry.h"

namespace tolvex::test {
namespace settings_fixture_ {
namespace {

// Paths answered in SetUp before any controller exists; the wait below counts requests to them.
constexpr char kNodeList[] = "/v2/vpn/node/list";
constexpr char kUser[] = "/v1/user";

}  // namespace
}  // namespace settings_fixture_

void SettingsFixture::SetUp() {
    ControllerTestBase::SetUp();
    // A fatal failure in the base setup leaves nothing to build on, and the window is never made.
    if (HasFatalFailure()) {
        return;
    }
    // The trusted peer is this process's own user, the one the scripted helper runs as. Every time
    // the client reads comes from `_now`, which tests move by hand.
    MacHelperClient::setForTesting({.rpc = {.socketPath = _helper.socketPath(),
                                            .defaultTimeout = std::chrono::milliseconds(500),
                                            .trustedPeerUid = ::getuid()},
                                    .clock = [this] { return _now; }});
    putServices();
    answer(settings_fixture_::kNodeList, {{"list", Json::array()}});
    answer(settings_fixture_::kUser, {{"id", 7}, {"role", "guest"}});
    // Set before the controllers below are constructed.
    GlobalData::appData().token = QStringLiteral("stored-token");
    ServiceRegistry& registry = ServiceRegistry::instance();
    registry.put(std::make_unique<UserController>());
    registry.put(std::make_unique<NodeController>());
    registry.put(std::make_unique<CommonController>());
    // The node list comes twice: at creation and once the public address is known.
    ASSERT_TRUE(waitUntil([this] {
        return requestsTo(settings_fixture_::kUser).size() == 1 &&
               requestsTo(settings_fixture_::kNodeList).size() == 2;
    }));
    // Built only after the fetches have settled; if the wait fails, ASSERT returns and `_window`
    // stays empty.
    _window.emplace();
    _windowShell.emplace(_window->layers, _window->scope);
    // Only the text is kept; the duration is dropped.
    Toast::setPresenter(
        [this](const QString& text, std::chrono::milliseconds) { _toasts.push_back(text); });
}

void SettingsFixture::TearDown() {
    // Reverse order of construction, because the shell was built from the window's layers and
    // scope.
    _windowShell.reset();
    _window.reset();
    MacHelperClient::resetForTesting();
    ControllerTestBase::TearDown();
}

void SettingsFixture::openSettings() {
    _navigator = new SettingNavigator;
    _window->navigator().setRoot(_navigator);
    // Lets the new root lay out and show before a test looks at it.
    QCoreApplication::processEvents();
}

QWidget* SettingsFixture::pushed(const QString& name, const QVariantMap& arguments) {
    QWidget* page = routes().push(name, arguments);
    waitForSlide();
    return page;
}

void SettingsFixture::waitForSlide() const {
    // The page below stays shown until the slide is over.
    EXPECT_TRUE(waitUntil([this] {
        const RouteStack& stack = routes();
        for (int i = 0; i < stack.count(); ++i) {
            if (stack.widget(i) != stack.currentWidget() && stack.widget(i)->isVisible()) {
                return false;
            }
        }
        // Both tests must pass: every page other than the current one is hidden, and the current
        // one sits at (0,0). Mid-slide, the old page is still visible or the new one is offset, so
        // the wait keeps going.
        return stack.currentWidget()->pos().isNull();
    }));
}

void SettingsFixture::tap(const QWidget* widget) {
    tapAt(widget, widget->rect().center());
}

void SettingsFixture::tapAt(const QWidget* widget, QPoint point) {
    // A failed ASSERT returns from this method, so no click is sent to a hidden widget.
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString() << " is not shown";
    _window->clickAt(widget->mapTo(&_window->layers, point));
}

void SettingsFixture::reveal(QWidget* widget) {
    // Only the nearest enclosing scroll area is scrolled. With no scroll area above, nothing
    // happens.
    for (QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(widget, 0, 0);
            QCoreApplication::processEvents();
            return;
        }
    }
}

void SettingsFixture::useLanguage(const char* code) {
    common().setLocale(AppLocale(QString::fromLatin1(code)));
    QCoreApplication::processEvents();
}

CommonController& SettingsFixture::common() const {
    // Dereferenced directly, so it relies on SetUp having put the controller.
    return *ServiceRegistry::instance().find<CommonController>();
}

NodeController& SettingsFixture::nodes() const {
    return *ServiceRegistry::instance().find<NodeController>();
}

}  // namespace tolvex::test
