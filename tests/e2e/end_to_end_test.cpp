// The app a user starts, driven through its window from a first start with nothing stored to
// the tray's Exit; and a hundred connections through its button in one run.
#include <csignal>
#include <iostream>
#include <optional>
#include <tuple>
#include <vector>

#include <QAction>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include "controller/node_controller.h"
#include "controller/user_controller.h"
#include "di/service_registry.h"
#include "e2e/app_environment.h"
#include "e2e/app_run.h"
#include "e2e/user_driver.h"
#include "generated/l10n.h"
#include "road/process_resources.h"
#include "road/road_backend.h"
#include "road/road_environment.h"
#include "support/core_client_seams.h"
#include "support/qt_printers.h"
#include "tol_app.h"
#include "ui/shell/app_tray.h"
#include "ui/widgets/node_list_model.h"
#include "ui/widgets/node_list_view.h"
#include "ui/widgets/traffic_display.h"
#include "ui/widgets/vpn_status_button.h"

namespace tolvex::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

constexpr auto kStartUpTimeout = 60s;
// What the system proxy points at: the app's default proxy port.
constexpr int kProxyPort = 20080;

// The main page's pages by their sidebar row.
enum SidebarRow { kHome = 0, kMyAccount = 1, kShare = 2, kMessages = 3, kSettings = 4 };

// The header of the list's section of `country` and the line of its node `name`; an invalid
// index for what the list does not show.
std::pair<QModelIndex, QModelIndex> sectionAndLine(const NodeListModel& model,
                                                   const QString& country, const QString& name) {
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex header = model.index(row, 0);
        if (model.data(header).toString() != country) {
            continue;
        }
        for (int child = 0; child < model.rowCount(header); ++child) {
            const QModelIndex line = model.index(child, 0, header);
            if (model.data(line).toString() == name) {
                return {header, line};
            }
        }
        return {header, {}};
    }
    return {};
}

bool everyLatencyMeasured(const NodeListModel& model) {
    if (model.rowCount() == 0) {
        return false;
    }
    for (int row = 0; row < model.rowCount(); ++row) {
        const QVariant latency = model.data(model.index(row, 0), NodeListModel::LatencyRole);
        if (latency.isValid() && latency.toLongLong() >= VpnNode::kNotMeasured) {
            return false;
        }
    }
    return true;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != u"xcb") {
            GTEST_SKIP() << "needs an X display with a tray: scripts/on_xvfb";
        }
    }

    void start(AppEnvironment::Options options) {
        _environment.emplace(std::move(options));
        _run.emplace(ServiceSeams{.networksetup = _environment->networksetup().tool()});
        ASSERT_TRUE(_run->waitUntilReady(kStartUpTimeout)) << "the main page never showed";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&_run->app().window()));
        _user.emplace(_run->app().window());
    }

    UserDriver& user() { return *_user; }
    AppEnvironment& environment() { return *_environment; }

    bool openSidebarRow(SidebarRow row, const char* page) {
        return user().click(QStringLiteral("sideBarItem%1").arg(int(row))) &&
               user().waitForShown(QString::fromLatin1(page)) != nullptr;
    }

    // Opens the section of Germany in the node list and taps Frankfurt, which connects to it as
    // a tap on any node does; the step ends once that connect has run its course, with
    // Frankfurt selected. A node list that arrives after a click makes new sections, all
    // collapsed: each try starts once the node controller has nothing under way, and another
    // follows when a new list came in between.
    void chooseFrankfurt() {
        auto* list = user().waitForShown<NodeListView>(u"nodeList"_s);
        ASSERT_NE(list, nullptr);
        auto* nodes = ServiceRegistry::instance().find<NodeController>();
        ASSERT_NE(nodes, nullptr);
        const auto settled = [nodes] { return nodes->settled(); };
        bool tapped = false;
        for (int attempt = 0; attempt < kListChanges && !tapped; ++attempt) {
            ASSERT_TRUE(UserDriver::waitFor(settled));
            tapped = tapFrankfurt(*list, *nodes);
            ASSERT_FALSE(HasFatalFailure());
        }
        ASSERT_TRUE(tapped) << "the node list changed at each of " << kListChanges << " tries";
        ASSERT_TRUE(UserDriver::waitFor(settled));
        const auto [germany, frankfurt] =
            sectionAndLine(*list->nodeModel(), u"Germany"_s, u"Frankfurt 1"_s);
        EXPECT_TRUE(list->nodeModel()->data(frankfurt, NodeListModel::SelectedRole).toBool());
    }

    // One try of the above; false when a new node list came before Frankfurt was selected.
    bool tapFrankfurt(NodeListView& list, const NodeController& nodes) {
        const std::vector<SharedNode> tried = nodes.nodeList();
        const auto replaced = [&] { return nodes.nodeList() != tried; };
        const NodeListModel& model = *list.nodeModel();
        QModelIndex germany;
        QModelIndex frankfurt;
        EXPECT_TRUE(UserDriver::waitFor([&] {
            std::tie(germany, frankfurt) = sectionAndLine(model, u"Germany"_s, u"Frankfurt 1"_s);
            return frankfurt.isValid() || replaced();
        }));
        if (replaced() || !frankfurt.isValid()) {
            return false;
        }
        if (!model.data(germany, NodeListModel::ExpandedRole).toBool()) {
            user().click(list.viewport(),
                         model.headerAt(germany)
                             .expandArea(list.lineRect(germany), list.layoutDirection())
                             .center());
        }
        EXPECT_TRUE(
            UserDriver::waitFor([&] { return replaced() || !list.lineRect(frankfurt).isEmpty(); }));
        if (replaced()) {
            return false;
        }
        user().click(list.viewport(), list.lineRect(frankfurt).center());
        EXPECT_TRUE(UserDriver::waitFor(
            [&] { return replaced() || nodes.selectNode()->name == u"Frankfurt 1"_s; }));
        return !replaced();
    }

    // More new lists than a start-up brings (the first one, the one after the IP lookup, the
    // one after opening the home page).
    static constexpr int kListChanges = 5;

    VpnStatusButton* connectButton() { return user().shown<VpnStatusButton>(u"connectButton"_s); }
    bool buttonShows(ClashCoreStatus status) {
        VpnStatusButton* button = connectButton();
        return button != nullptr && button->state() == VpnStatusButton::stateOf(status);
    }

    // The button shows connected, with live speed on the page.
    bool connectedWithLiveSpeed() {
        return UserDriver::waitFor([this] {
            auto* speed = user().shown<TrafficDisplay>(u"trafficDisplay"_s);
            return buttonShows(ClashCoreStatus::connected) && speed != nullptr &&
                   (speed->sample().up > 0 || speed->sample().down > 0);
        });
    }
    // Presses the connect button and waits until it shows connected, with live speed.
    bool pressConnect() {
        environment().scriptNodeConfig();
        user().click(connectButton());
        return connectedWithLiveSpeed();
    }
    bool pressDisconnect() {
        user().click(connectButton());
        return UserDriver::waitFor([this] { return buttonShows(ClashCoreStatus::disconnected); });
    }

    // Started, with the node list as it stays, and connected to Frankfurt by picking it.
    void startConnectedToFrankfurt(AppEnvironment::Options options) {
        start(std::move(options));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(nodeListSettled());
        chooseFrankfurt();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(connectedWithLiveSpeed()) << "not connected with live speed";
    }

    // The list as it stays: every latency measured, so that no rebuild folds a section the
    // user is opening.
    bool nodeListSettled() {
        auto* list = user().waitForShown<NodeListView>(u"nodeList"_s);
        return list != nullptr &&
               UserDriver::waitFor([list] { return everyLatencyMeasured(*list->nodeModel()); });
    }

    // The app state as the preferences hold it.
    QJsonObject storedState() {
        QSettings stored(environment().preferencesPath(), QSettings::IniFormat);
        return QJsonDocument::fromJson(stored.value(u"app_data"_s).toString().toUtf8()).object();
    }

    // Every enabled service points at the core; the disabled one is as the user left it.
    bool proxyApplied() {
        for (const FakeService& service : environment().networksetup().services()) {
            const FakeProxy core{.enabled = true, .server = u"127.0.0.1"_s, .port = kProxyPort};
            if (service.enabled && (service.web != core || service.secureWeb != core ||
                                    service.socks != core || service.autoProxyEnabled)) {
                return false;
            }
        }
        return true;
    }
    bool proxyRestored() {
        return environment().networksetup().services() == environment().userServices();
    }

    std::optional<AppEnvironment> _environment;
    std::optional<AppRun> _run;
    std::optional<UserDriver> _user;
};

// Nothing listens on the port any more.
bool portClosed(quint16 port) {
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
    return !probe.waitForConnected(2000);
}

TEST_F(EndToEnd, RoadFromAFirstStartToTheTraysExitWhileConnected) {
    start({.networkServices = RoadEnvironment::defaultNetworkServices()});
    ASSERT_FALSE(HasFatalFailure());

    // The node list in its country sections, every latency filled in: the list comes only
    // to a session.
    ASSERT_TRUE(nodeListSettled());
    EXPECT_GE(user().shown<NodeListView>(u"nodeList"_s)->nodeModel()->rowCount(), 16)
        << "one section per country of the node list";

    // One guest sign-in by itself: My Account leads to the sign-in page.
    EXPECT_EQ(environment().requestsTo("/v1/user/login").size(), 1);
    ASSERT_TRUE(openSidebarRow(kMyAccount, "loginPage"));
    ASSERT_TRUE(openSidebarRow(kHome, "homePage"));

    chooseFrankfurt();
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(connectedWithLiveSpeed()) << "not connected with live speed";
    EXPECT_TRUE(UserDriver::waitFor([this] { return proxyApplied(); }));
    ASSERT_TRUE(pressDisconnect());
    EXPECT_TRUE(UserDriver::waitFor([this] { return proxyRestored(); }));

    // Signs in by e-mail from the sign-in page, then sees the account.
    environment().acceptEmailSignIn();
    ASSERT_TRUE(openSidebarRow(kMyAccount, "loginPage"));
    ASSERT_TRUE(user().click(u"signIn"_s));
    auto* email = user().waitForShown<QLineEdit>(u"signEmail"_s);
    auto* password = user().waitForShown<QLineEdit>(u"signPassword"_s);
    ASSERT_TRUE(email != nullptr && password != nullptr);
    user().type(email, AppEnvironment::kEmail);
    user().type(password, u"correct horse"_s);
    ASSERT_TRUE(user().click(u"signMain"_s));
    ASSERT_TRUE(UserDriver::waitFor([&] { return email->text().isEmpty(); }))
        << "the sign-in did not go through";
    // The row opens the account or the sign-in tab by whether the account has come in, which
    // on a busy machine can be well after the form was cleared.
    const auto* account = ServiceRegistry::instance().find<UserController>();
    ASSERT_NE(account, nullptr);
    ASSERT_TRUE(UserDriver::waitFor([account] { return account->isLogin(); }))
        << "the signed-in account never came";
    ASSERT_TRUE(openSidebarRow(kMyAccount, "accountPage"));
    auto* shownEmail = user().waitForShown<QLabel>(u"accountEmail"_s);
    ASSERT_NE(shownEmail, nullptr);
    EXPECT_TRUE(shownEmail->text().contains(AppEnvironment::kEmail))
        << shownEmail->text().toStdString();

    // Arabic, Japanese and back to English from the language page: the page relabels, the
    // window's direction follows, and so does the tray's menu.
    ASSERT_TRUE(openSidebarRow(kSettings, "settingPage"));
    ASSERT_TRUE(user().click(u"language"_s));
    ASSERT_NE(user().waitForShown(u"languagePage"_s), nullptr);
    for (const QString& code : {u"ar"_s, u"ja"_s, u"en"_s}) {
        auto* row = user().waitForShown(u"language_"_s + code);
        ASSERT_NE(row, nullptr) << code.toStdString();
        user().scrollTo(row);
        user().click(row);
        const Qt::LayoutDirection direction = code == u"ar" ? Qt::RightToLeft : Qt::LeftToRight;
        ASSERT_TRUE(UserDriver::waitFor([&] {
            return QGuiApplication::layoutDirection() == direction &&
                   user().shown<QLabel>(u"pageTitle"_s) != nullptr;
        })) << code.toStdString();
        const S texts = S::load(AppLocale(code));
        EXPECT_EQ(user().shown<QLabel>(u"pageTitle"_s)->text(), texts.language());
        EXPECT_EQ(_run->app().tray()->menu().exitAction()->text(), texts.exit());
    }

    // Every page of the sidebar once.
    for (const auto& [row, page] :
         std::vector<std::pair<SidebarRow, const char*>>{{kShare, "sharePage"},
                                                         {kMessages, "msgPage"},
                                                         {kMyAccount, "accountPage"},
                                                         {kSettings, "settingNavigator"},
                                                         {kHome, "homePage"}}) {
        EXPECT_TRUE(openSidebarRow(row, page)) << page;
    }

    // Connected again, then the tray's Exit.
    ASSERT_TRUE(pressConnect());
    ASSERT_TRUE(UserDriver::waitFor([this] { return proxyApplied(); }));
    const quint16 corePort = environment().lastControllerPort();
    const std::optional<int> code =
        _run->runUntilExit([this] { EXPECT_TRUE(user().pickFromTray(u"trayExit"_s)); }, 60s);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(portClosed(corePort)) << "the core still answers";
    EXPECT_TRUE(proxyRestored());

    const QJsonObject state = storedState();
    EXPECT_EQ(state.value(u"token"_s).toString(), u"demo-session-token"_s);
    EXPECT_EQ(state.value(u"currentLocale"_s).toString(), u"en"_s);
    EXPECT_EQ(state.value(u"selectNode"_s).toObject().value(u"id"_s).toInteger(),
              AppEnvironment::kGuestNodeId);
}

TEST_F(EndToEnd, StopWhileConnectingLeavesTheMachineAsTheUserHadIt) {
    startConnectedToFrankfurt({.networkServices = RoadEnvironment::defaultNetworkServices()});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pressDisconnect());
    auto* nodes = ServiceRegistry::instance().find<NodeController>();
    ASSERT_NE(nodes, nullptr);
    ASSERT_TRUE(UserDriver::waitFor([&] { return nodes->settled() && proxyRestored(); }));
    environment().scriptNodeConfig();
    const auto configRequests = [this] {
        return environment().requestsTo(road_paths::nodeConfig).size();
    };
    const qsizetype configsBefore = configRequests();

    user().click(connectButton());
    ASSERT_TRUE(buttonShows(ClashCoreStatus::connecting));
    // The second press once the connect is well under way: its configuration asked for.
    ASSERT_TRUE(UserDriver::waitFor([&] { return configRequests() > configsBefore; }));
    user().click(connectButton());

    ASSERT_TRUE(UserDriver::waitFor(
        [&] { return buttonShows(ClashCoreStatus::disconnected) && nodes->settled(); }));
    // And so it stays: the connect that was under way does not come back as connected.
    EXPECT_FALSE(UserDriver::waitFor(
        [&] { return !buttonShows(ClashCoreStatus::disconnected) || !nodes->settled(); }, 3s));
    EXPECT_TRUE(proxyRestored());
    EXPECT_TRUE(portClosed(environment().lastControllerPort())) << "a core answers";
}

TEST_F(EndToEnd, SignalToEndWhileConnectedEndsTheAppAsTheTraysExitDoes) {
    startConnectedToFrankfurt({.networkServices = RoadEnvironment::defaultNetworkServices()});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(UserDriver::waitFor([this] { return proxyApplied(); }));
    const quint16 corePort = environment().lastControllerPort();

    const std::optional<int> code = _run->runUntilExit([] { ::kill(::getpid(), SIGTERM); }, 60s);

    ASSERT_EQ(code, 0);
    EXPECT_TRUE(portClosed(corePort)) << "the core still answers";
    EXPECT_TRUE(proxyRestored());
    // What the user chose is in the stored state.
    EXPECT_EQ(storedState().value(u"selectNode"_s).toObject().value(u"id"_s).toInteger(),
              AppEnvironment::kGuestNodeId);
}

TEST_F(EndToEnd, SoakOfAHundredConnectionsThroughTheButtonHoldsNoMoreThanTheTenth) {
    // Every run of the network settings tool costs tens of milliseconds: the tool still runs at
    // every apply to list the services, but has none to change. The core's waits are cut so
    // that a cycle costs what the app does rather than what it waits for.
    startConnectedToFrankfurt({.networkServices = {}, .timing = fastCoreTiming()});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pressDisconnect());
    auto* nodes = ServiceRegistry::instance().find<NodeController>();
    ASSERT_NE(nodes, nullptr);
    // The first cycle's press must find the stop of the connection above finished, as every
    // later one finds that of its own cycle.
    ASSERT_TRUE(UserDriver::waitFor([nodes] { return nodes->settled(); }));

    std::optional<ProcessResources> tenth;
    std::optional<ProcessResources> last;
    for (int cycle = 1; cycle <= 100; ++cycle) {
        ASSERT_TRUE(pressConnect()) << "cycle " << cycle;
        ASSERT_TRUE(pressDisconnect()) << "cycle " << cycle;
        ASSERT_TRUE(UserDriver::waitFor([nodes] { return nodes->settled(); })) << "cycle " << cycle;
        if (cycle == 10 || cycle == 100) {
            // Each connect shows the TUN fallback notice for 5 s, longer than a cycle takes:
            // the notices still on screen are counted once they are gone.
            ASSERT_TRUE(UserDriver::waitFor([this] { return !user().shown(u"textToast"_s); }));
            // What went with them is deleted on the loop's next turn.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            (cycle == 10 ? tenth : last) = ProcessResources::sample();
        }
    }
    std::cout << "cycle 10: " << ::testing::PrintToString(*tenth)
              << "\ncycle 100: " << ::testing::PrintToString(*last) << '\n';
    // A connection's last sockets and threads may still be closing when a cycle ends, and the
    // backend client keeps a few connections pooled: they come and go by one or two. A leak
    // of one per connection would show ninety.
    EXPECT_LE(last->descriptors, tenth->descriptors + 4);
    EXPECT_LE(last->threads, tenth->threads + 2);
    EXPECT_LE(*last->qobjects, *tenth->qobjects);
    if (ProcessResources::kResidentMemoryCounts) {
        EXPECT_LE(last->residentKiB, tenth->residentKiB + 5 * 1024);
    }
}

}  // namespace
}  // namespace tolvex::test
