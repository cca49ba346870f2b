/*
 * Builds the signed-in main window over the real controllers and shell. SetUp signs in with a
 * fixed account, three devices and two messages, registers the node and common controllers, and
 * waits until their first node fetch, answered with an empty list, has settled. It then builds the
 * shell with its page and dialog factories, shows the main page and puts in kNodes with Tokyo 01
 * selected. settle, toPage, showStatus and scrollShownList drive the window between checks.
 * TearDown waits for the node controller before the shell goes, so the pages are gone before the
 * base fixture tears down the rest.
 */
#include "support/ui/app_window_test_base.h"

#include <QAbstractAnimation>
#include <QScrollArea>
#include <QScrollBar>

#include "common/global_data.h"
#include "common/toast.h"
#include "di/service_registry.h"
#include "generated/l10n.h"
#include "ui/dialog/premium_dialog.h"
#include "ui/dialog/reward_dialog.h"
#include "ui/pages/tab_view.h"
#include "ui/style/colors.h"
#include "ui/widgets/vpn_status_button.h"

namespace tolvex::test {
namespace {

// The account signIn feeds to the user controller; expireTime is in milliseconds, like the
// sessions' createTime.
const Json kAccount = {{"id", 7},
                       {"eid", 9},
                       {"userNumber", 83125407},
                       {"role", "email"},
                       {"level", 1},
                       {"email", "ana.longname@example.com"},
                       {"expireTime", 1935655200000},
                       {"agentNum", 12},
                       {"earn", 30.5}};

// One entry of the session list; the first device in SetUp shares eid 9 with kAccount.
Json session(qint64 eid, const char* name, const char* osType) {
    return {{"createTime", 1741305600000},
            {"device", {{"eid", eid}, {"deviceName", name}, {"osType", osType}}}};
}

Json message(int id, int type) {
    return {{"id", id},
            {"title", "New servers in Tokyo"},
            {"content",
             "We have added twelve fast servers in Tokyo and Osaka. Connect now and enjoy "
             "lower latency for games and video calls across the whole region."},
            {"type", type}};
}

}  // namespace

// Order matters: SetUp selects the entry at index 1, Tokyo 01, and the list goes to the controller
// in this order.
const std::vector<TestNode> AppWindowTestBase::kNodes = {
    {-1, QStringLiteral("auto"), 10000, 0, QStringLiteral("Auto")},
    {11, QStringLiteral("jp"), 45, 0, QStringLiteral("Tokyo 01"), QStringLiteral("Gaming")},
    {12, QStringLiteral("jp"), 60, 0, QStringLiteral("Tokyo 02"), QStringLiteral("Streaming")},
    {13, QStringLiteral("jp"), 130, 3, QStringLiteral("Osaka VIP"), QStringLiteral("Premium")},
    {21, QStringLiteral("us"), 180, 0, QStringLiteral("New York")},
    {31, QStringLiteral("de"), 320, 0, QStringLiteral("Frankfurt")},
    {41, QStringLiteral("sg"), 10000, 0, QStringLiteral("Singapore")},
    {51, QStringLiteral("gb"), 0, 0, QStringLiteral("London")},
};

void AppWindowTestBase::SetUp() {
    PageTestBase::SetUp();
    if (HasFatalFailure()) {
        return;
    }
    // As start-up does: the texts and dates the models write follow the interface language.
    installLocalizedTextHooks();
    // Message 2 is marked read before sign-in, so of messages 1 and 2 only message 1 is unread.
    GlobalData::appData().readMsgIds = {2};
    signIn(kAccount,
           Json::array({session(9, "Ana's MacBook Air", "Macos"),
                        session(5, "Pixel 8", "Android"), session(6, "Work laptop", "Windows")}),
           Json::array({message(1, 1), message(2, 0)}));
    putServices();
    // The first fetch the node controller starts finds an empty list; the list the tests see is
    // set directly further down.
    answer(kNodeList, {{"list", Json::array()}});
    answer(kQrCode, {{"checkToken", "t"}, {"url", "https://tolvex.com/qr/5f1c9a0d2b7e4c3a"}});
    ServiceRegistry& registry = ServiceRegistry::instance();
    registry.put(std::make_unique<NodeController>());
    registry.put(std::make_unique<CommonController>());
    // First the request must have gone out, then the controller must be settled, so that fetch is
    // over before the list is replaced below.
    ASSERT_TRUE(waitUntil([this] { return !requestsTo(kNodeList).isEmpty(); }));
    ASSERT_TRUE(waitUntil([this] { return nodes().settled(); }));

    _shell = std::make_unique<WindowShell>(_window->layers, _window->scope);
    UserController& user = registry.require<UserController>();
    CommonController& common = registry.require<CommonController>();
    // The factories hold the controllers by reference; the registry keeps them alive for as long
    // as the shell can call them.
    _shell->setMainPageFactory([&user, &common] { return new MainPage(user, common); });
    _shell->setPremiumDialogFactory([&user] { return new PremiumDialog(user); });
    _shell->setRewardDialogFactory(
        [&user](qint64 freeTimeMs) { return new RewardDialog(user, freeTimeMs); });
    // Toasts of the checks the main page starts would cover what a test looks at.
    Toast::setPresenter(
        [this](const QString& text, std::chrono::milliseconds) { _toasts.push_back(text); });
    _shell->replaceRootWithMainPage();
    _page = _window->layers.findChild<MainPage*>();
    ASSERT_NE(_page, nullptr);

    const std::vector<SharedNode> list = sharedNodes(kNodes);
    nodes().setNodeList(list);
    // list.at(1) is Tokyo 01, the second entry of kNodes.
    nodes().setSelectNode(list.at(1));
    nodes().initSection();
    settle();
}

void AppWindowTestBase::TearDown() {
    // The pages draw what the controllers still send while the connect settles, and they take
    // their texts from the shell's root: it goes once nothing more is coming.
    if (auto* controller = ServiceRegistry::instance().find<NodeController>()) {
        // The wait's answer is ignored: after a timeout, teardown goes on all the same.
        waitUntil([controller] { return controller->settled(); });
    }
    QCoreApplication::processEvents();
    // The shell goes only after the last posted events are handled, and before the base fixture
    // drops the window and the controllers.
    _shell.reset();
    PageTestBase::TearDown();
}

void AppWindowTestBase::settle() {
    // Each poll handles what is posted, deletes what was let go, and then looks for a running
    // animation; an ending animation may post more work, so polling repeats until nothing runs or
    // the default wait of waitUntil fails the check.
    EXPECT_TRUE(waitUntil([this] {
        QCoreApplication::processEvents();
        // processEvents alone leaves deleteLater deletions pending, so they are sent here
        // explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QAbstractAnimation* animation :
             _window->layers.findChildren<QAbstractAnimation*>()) {
            if (animation->state() == QAbstractAnimation::Running) {
                return false;
            }
        }
        return true;
    }));
}

void AppWindowTestBase::toPage(const char* key) {
    common().toPage(QString::fromLatin1(key));
    settle();
}

void AppWindowTestBase::showStatus(ClashCoreStatus status) {
    nodes().setVpnStatus(status);
    auto* button = _page->findChild<VpnStatusButton*>(QStringLiteral("connectButton"));
    ASSERT_NE(button, nullptr);
    // Connected shows the stop colour; every other status shows the accent colour.
    const QColor fill =
        QColor::fromRgba(status == ClashCoreStatus::connected ? colors::kStop : colors::kAccent);
    EXPECT_TRUE(waitUntil([&] {
        // The button has arrived once its fill matches, its label has faded fully in and its box
        // is 300 wide while connecting, or 400 wide in any other status.
        return button->fill() == fill && button->labelOpacity() == 1 &&
               button->boxWidth() == (status == ClashCoreStatus::connecting ? 300 : 400);
    }));
}

void AppWindowTestBase::scrollShownList(bool toEnd) {
    QWidget* shown = _page->tabView()->currentWidget();
    // Every visible scroll area in the current tab is moved; the hidden ones are left as they are.
    for (QScrollArea* scroll : shown->findChildren<QScrollArea*>()) {
        if (scroll->isVisible()) {
            QScrollBar* bar = scroll->verticalScrollBar();
            bar->setValue(toEnd ? bar->maximum() : bar->minimum());
        }
    }
}

NodeController& AppWindowTestBase::nodes() {
    // Precondition: the controller is registered, as SetUp does; otherwise a null pointer is
    // dereferenced.
    return *ServiceRegistry::instance().find<NodeController>();
}

CommonController& AppWindowTestBase::common() {
    return *ServiceRegistry::instance().find<CommonController>();
}

}  // namespace tolvex::test
