#include "controller/node_controller.h"

#include <chrono>
#include <memory>
#include <vector>

#include <QWebSocket>
#include <QWebSocketServer>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include "channel/clashrust_ffi.h"
#include "common/async.h"
#include "common/global_data.h"
#include "common/json_reader.h"
#include "common/navigation_root.h"
#include "controller/common_controller.h"
#include "controller/user_controller.h"
#include "di/service_registry.h"
#include "services/vpn_connection_service.h"
#include "support/backend_paths.h"
#include "support/controllers/controller_test_base.h"
#include "support/core_client_seams.h"
#include "support/free_port.h"
#include "support/qt_printers.h"
#include "support/scripted_helper.h"
#include "support/stand_in_core.h"
#include "support/stand_in_program.h"

namespace tolvex {

inline void PrintTo(ClashCoreStatus status, std::ostream* out) {
    *out << toString(status).toStdString();
}

namespace {

using namespace test::backend_paths;
using namespace std::chrono_literals;
using test::FakeProxy;
using test::FakeService;
using test::ManualTimers;
using test::runTask;
using test::ScriptedReply;
using test::waitUntil;

struct TestNode {
    std::optional<qint64> id;
    std::optional<QString> area;
    qint64 pingValue = VpnNode::kNotMeasured;
    qint64 level = 0;
    qint64 type = 0;
    qint64 delay = 0;
    QString name;
};

VpnNode nodeOf(const TestNode& fields) {
    VpnNode node;
    node.id = fields.id;
    node.area = fields.area;
    node.pingValue = fields.pingValue;
    node.level = fields.level;
    node.type = fields.type;
    node.delay = fields.delay;
    node.name = fields.name;
    return node;
}

Json listOf(const std::vector<TestNode>& given) {
    Json list = Json::array();
    for (const TestNode& fields : given) {
        list.push_back(nodeOf(fields).toJson());
    }
    return {{"list", list}};
}

std::vector<SharedNode> sharedOf(const std::vector<TestNode>& given) {
    std::vector<SharedNode> nodes;
    for (const TestNode& fields : given) {
        nodes.push_back(std::make_shared<VpnNode>(nodeOf(fields)));
    }
    return nodes;
}

std::vector<qint64> idsOf(const std::vector<SharedNode>& nodes) {
    std::vector<qint64> ids;
    for (const SharedNode& node : nodes) {
        ids.push_back(node->id.value_or(0));
    }
    return ids;
}

struct SectionView {
    QString name;
    qint64 header;
    qint64 bestPing;
    std::vector<qint64> rows;
    bool operator==(const SectionView&) const = default;
};

void PrintTo(const SectionView& section, std::ostream* out) {
    *out << section.name.toStdString() << " header " << section.header << " best "
         << section.bestPing << " rows " << ::testing::PrintToString(section.rows);
}

std::vector<SectionView> viewOf(const std::vector<VpnNodeSection>& sections) {
    std::vector<SectionView> views;
    for (const VpnNodeSection& section : sections) {
        EXPECT_FALSE(section.expand);
        views.push_back(
            {section.name, section.header->id.value_or(0), section.bestPing, idsOf(section.nodes)});
    }
    return views;
}

// What AddressSanitizer's quarantine may keep resident of freed memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kQuarantine = 256 * 1024 * 1024;
#else
constexpr qint64 kQuarantine = 0;
#endif

class NodeControllerTest : public test::ControllerTestBase {
protected:
    void SetUp() override {
        ControllerTestBase::SetUp();
        // A proxy of the user's own, switched off, that a restore must bring back.
        const FakeProxy own{.server = QStringLiteral("proxy.example"), .port = 3128};
        _networksetup.setServices({FakeService{
            .name = QStringLiteral("Wi-Fi"), .web = own, .secureWeb = own, .socks = own}});
    }

    NodeController& makeNodes() {
        return *ServiceRegistry::instance().put(std::make_unique<NodeController>());
    }
    // The controller over a list of one node, once its start-up has settled, not connected.
    NodeController& makeIdleNodes() {
        putServices();
        answer(kNodeList, listOf({{1, QStringLiteral("us"), 50}}));
        NodeController& nodes = makeNodes();
        EXPECT_TRUE(waitUntil(
            [&] { return nodes.vpnStatus() == ClashCoreStatus::disconnected && nodes.settled(); }));
        return nodes;
    }
    VpnConnectionService& connection() {
        return *ServiceRegistry::instance().find<VpnConnectionService>();
    }
    qsizetype count(const char* path) const { return requestsTo(path).size(); }
    // Every status the controller showed, in order.
    void follow(NodeController& nodes) {
        QObject::connect(&nodes, &NodeController::changed, &nodes, [this, &nodes] {
            if (_statuses.empty() || _statuses.back() != nodes.vpnStatus()) {
                _statuses.push_back(nodes.vpnStatus());
            }
        });
    }
    bool showed(ClashCoreStatus status) const {
        return std::find(_statuses.begin(), _statuses.end(), status) != _statuses.end();
    }
    FakeProxy webProxy() const { return _networksetup.service(QStringLiteral("Wi-Fi")).web; }
    // Connects run the stand-in core in this process, on the configuration the backend hands
    // out for any node: the core's controller on a port of its own, and `faults`.
    void serveStandInCore(const Json& faults = nullptr) {
        ClashrustFfi::setLibraryDirForTesting(test::standInCoreDir());
        answer(kNodeConfig,
               {{"config", readJson(test::standInConfig(faults, {},
                                                        QStringLiteral("127.0.0.1:%1")
                                                            .arg(test::freeLoopbackPort())))}});
    }

    std::vector<ClashCoreStatus> _statuses;
};

TEST_F(NodeControllerTest, AListIsMergedIntoSectionsAndTheSelection) {
    putServices();
    struct Case {
        const char* what;
        std::vector<TestNode> list;
        qint64 userLevel;
        std::optional<qint64> storedSelection;
        std::vector<SectionView> sections;
        std::optional<qint64> selected;  // by id; its name tells duplicates apart
        QString selectedName = {};
        QString language = {};
    };
    const auto us = QStringLiteral("us");
    const auto jp = QStringLiteral("jp");
    const auto de = QStringLiteral("de");
    const auto fr = QStringLiteral("fr");
    const auto autoArea = QStringLiteral("auto");
    const Case cases[] = {
        {"areas group without regard to case, in the order they first occur",
         {{1, us, 120}, {2, QStringLiteral("US"), 80}, {3, de, 50}},
         0,
         1,
         {{QStringLiteral("United States"), 2, 80, {1, 2}},
          {QStringLiteral("Germany"), 3, 50, {3}}},
         1},
        {"in the interface language",
         {{1, us, 120}, {3, de, 50}},
         0,
         3,
         {{QStringLiteral("Vereinigte Staaten"), 1, 120, {1}},
          {QStringLiteral("Deutschland"), 3, 50, {3}}},
         3,
         {},
         QStringLiteral("de")},
        {"a tie keeps the earlier header",
         {{1, jp, 50}, {2, jp, 50}},
         0,
         1,
         {{QStringLiteral("Japan"), 1, 50, {1, 2}}},
         1},
        {"a level-3 first node gives way to the next for a free account",
         {{1, jp, 10, 3}, {2, jp, 300, 0}},
         0,
         2,
         {{QStringLiteral("Japan"), 2, 300, {1, 2}}},
         2},
        {"a level-3 node stays header for an account of level 2",
         {{1, jp, 10, 3}, {2, jp, 300, 0}},
         2,
         2,
         {{QStringLiteral("Japan"), 1, 10, {1, 2}}},
         2},
        {"a faster level-3 node does not lead for an account of level 1",
         {{2, jp, 300, 0}, {1, jp, 10, 3}},
         1,
         2,
         {{QStringLiteral("Japan"), 2, 300, {2, 1}}},
         2},
        {"a level-3 header stays when it is the last of its section",
         {{1, jp, 10, 3}},
         0,
         1,
         {{QStringLiteral("Japan"), 1, 10, {1}}},
         1},
        {"nothing of level 4 or more leads",
         {{1, de, 100, 0}, {2, de, 5, 4}},
         2,
         1,
         {{QStringLiteral("Germany"), 1, 100, {1, 2}}},
         1},
        {"auto and negative ids head a section but are not later rows",
         {{-1, autoArea, 10000},
          {4, QStringLiteral("AUTO"), 20},
          {5, autoArea, 30},
          {6, fr, 40},
          {-3, fr, 50}},
         0,
         6,
         {{QString(), 4, 20, {-1, 4}}, {QStringLiteral("France"), 6, 40, {6}}},
         6},
        // The list names such a section Auto Select, in the interface language.
        {"an area the country table does not know has no name",
         {{1, QStringLiteral("zz"), 70}, {2, std::nullopt, 80}, {3, QString(), 90}},
         0,
         1,
         {{QString(), 1, 70, {1}}, {QString(), 2, 80, {2}}, {QString(), 3, 90, {3}}},
         1,
         {},
         QStringLiteral("de")},
        {"a selection missing from the list gives way to its first node",
         {{8, us, 60}, {9, de, 70}},
         0,
         7,
         {{QStringLiteral("United States"), 8, 60, {8}}, {QStringLiteral("Germany"), 9, 70, {9}}},
         8},
        {"of nodes sharing the selection's id the last ends selected",
         {{7, us, 60, 0, 0, 0, QStringLiteral("first")},
          {7, us, 70, 0, 0, 0, QStringLiteral("second")}},
         0,
         7,
         {{QStringLiteral("United States"), 7, 60, {7, 7}}},
         7,
         QStringLiteral("second")},
        {"two absent ids are the same id",
         {{8, us, 60}, {std::nullopt, de, 70, 0, 0, 0, QStringLiteral("no id")}},
         0,
         std::nullopt,
         {{QStringLiteral("United States"), 8, 60, {8}}, {QStringLiteral("Germany"), 0, 70, {0}}},
         std::nullopt,
         QStringLiteral("no id")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppData& data = GlobalData::appData();
        data.userData.level = c.userLevel;
        data.selectNode = nodeOf({c.storedSelection, us});
        data.nodeList = {};
        if (!c.language.isEmpty()) {
            data.currentLocale = c.language;
            ServiceRegistry::instance().put(std::make_unique<CommonController>());
        }
        answer(kNodeList, listOf(c.list));

        NodeController nodes;
        ASSERT_TRUE(waitUntil([&] { return !nodes.sectionList().empty(); }));
        EXPECT_EQ(viewOf(nodes.sectionList()), c.sections);
        EXPECT_EQ(nodes.selectNode()->id, c.selected);
        if (!c.selectedName.isEmpty()) {
            EXPECT_EQ(nodes.selectNode()->name, c.selectedName);
        }
        // The selection is one of the list's own nodes, and the app state has both.
        EXPECT_NE(std::find(nodes.nodeList().begin(), nodes.nodeList().end(), nodes.selectNode()),
                  nodes.nodeList().end());
        EXPECT_EQ(data.selectNode, *nodes.selectNode());
        EXPECT_EQ(data.nodeList.size(), c.list.size());
        ServiceRegistry::instance().remove<CommonController>();
    }
    EXPECT_EQ(requestsTo(kNodeList)[0].jsonBody(), (test::StandInJson{{"configVersion", 4}}));
}

// The sections are not built again for a new language: each keeps its header and whether it is
// open, only its name follows.
TEST_F(NodeControllerTest, ALanguageChangeRenamesTheSectionsAndKeepsThemAsTheyWere) {
    putServices();
    answer(kNodeList, listOf({{1, QStringLiteral("us"), 120},
                              {2, QStringLiteral("us"), 80},
                              {3, QStringLiteral("zz"), 50}}));
    NodeController& nodes = makeNodes();
    CommonController& common =
        *ServiceRegistry::instance().put(std::make_unique<CommonController>());
    ASSERT_TRUE(waitUntil([&] { return !nodes.sectionList().empty(); }));
    std::vector<VpnNodeSection> sections = nodes.sectionList();
    sections[0].expand = true;
    nodes.setSectionList(sections);
    int changes = 0;
    QObject::connect(&nodes, &NodeController::changed, &nodes, [&changes] { ++changes; });

    common.setLocale(AppLocale(QStringLiteral("de")));
    ASSERT_EQ(nodes.sectionList().size(), 2u);
    EXPECT_EQ(nodes.sectionList()[0].name, QStringLiteral("Vereinigte Staaten"));
    EXPECT_TRUE(nodes.sectionList()[0].expand);
    EXPECT_EQ(nodes.sectionList()[0].header, sections[0].header);
    EXPECT_EQ(nodes.sectionList()[1].name, QString());
    EXPECT_EQ(changes, 1);
    // The same language again renames nothing.
    common.setLocale(AppLocale(QStringLiteral("de")));
    EXPECT_EQ(changes, 1);
}

TEST_F(NodeControllerTest, AnEmptyListKeepsTheSelectionAndAFailedOneKeepsEverything) {
    putServices();
    GlobalData::appData().selectNode = nodeOf({9, QStringLiteral("de")});
    GlobalData::appData().nodeList = {nodeOf({9, QStringLiteral("de")})};
    answer(kNodeList, {{"list", Json::array()}});
    NodeController& nodes = makeNodes();
    ASSERT_TRUE(waitUntil([&] { return nodes.nodeList().empty(); }));
    EXPECT_EQ(nodes.selectNode()->id, 9);
    EXPECT_TRUE(nodes.sectionList().empty());

    refuse(kNodeList, QStringLiteral("list unavailable"));
    nodes.setNodeList(sharedOf({{3, QStringLiteral("us")}}));
    nodes.getData();
    ASSERT_TRUE(
        waitUntil([&] { return !logLines(QStringLiteral("Failed to get node list")).isEmpty(); }));
    EXPECT_EQ(logLines(QStringLiteral("Failed to get node list")),
              QStringList{QStringLiteral("ERROR [VPN] Failed to get node list: list unavailable")});
    EXPECT_EQ(idsOf(nodes.nodeList()), std::vector<qint64>{3});
    EXPECT_EQ(nodes.selectNode()->id, 9);
}

// A server's text is logged whole and on its line: a NUL in it no longer ends the message, and
// neither it nor a control of the text's direction stands in the log as itself.
TEST_F(NodeControllerTest, AServersTextIsLoggedWholeWithItsControlsEscaped) {
    putServices();
    refuse(kNodeList, QStringLiteral("list") + QChar(0) + QStringLiteral("unavailable") +
                          QChar(0x202E) + QStringLiteral("txet"));
    NodeController& nodes = makeNodes();
    ASSERT_TRUE(waitUntil([&] {
        return !logLines(QStringLiteral("Failed to get node list")).isEmpty() && nodes.settled();
    }));
    EXPECT_EQ(logLines(QStringLiteral("Failed to get node list")),
              QStringList{QStringLiteral(
                  "ERROR [VPN] Failed to get node list: list\\u0000unavailable\\u202Etxet")});
}

TEST_F(NodeControllerTest, AListBeyondItsBoundKeepsTheLastOneAndIsToldOnceUntilOneFits) {
    putServices();
    GlobalData::appData().selectNode = nodeOf({9, QStringLiteral("de"), 40});
    GlobalData::appData().nodeList = {nodeOf({9, QStringLiteral("de"), 40})};
    // More values than any node list may hold, in little more than a megabyte.
    const Json oversized = {{"list", std::vector<int>(600'000, 0)}};
    const auto fetched = [&](int times) {
        return waitUntil(
            [&] { return logLines(QStringLiteral("Failed to get node list")).size() == times; });
    };
    answer(kNodeList, oversized);
    NodeController& nodes = makeNodes();
    ASSERT_TRUE(fetched(1));
    ASSERT_TRUE(waitUntil([&] { return !_toasts.empty(); }));
    EXPECT_EQ(_toasts,
              std::vector<QString>{QStringLiteral("The server list is too large to load")});
    // The stored list is what the page shows.
    EXPECT_EQ(idsOf(nodes.nodeList()), std::vector<qint64>{9});
    EXPECT_EQ(viewOf(nodes.sectionList()),
              (std::vector<SectionView>{{QStringLiteral("Germany"), 9, 40, {9}}}));
    EXPECT_EQ(nodes.selectNode()->id, 9);

    // Every visit of the home page asks again; the user has heard it.
    nodes.getData();
    ASSERT_TRUE(fetched(2));
    EXPECT_EQ(_toasts.size(), 1U);

    // Once a list fits, the next one that does not is told again.
    answer(kNodeList, listOf({{3, QStringLiteral("us")}}));
    nodes.getData();
    ASSERT_TRUE(waitUntil([&] { return idsOf(nodes.nodeList()) == std::vector<qint64>{3}; }));
    answer(kNodeList, oversized);
    nodes.getData();
    ASSERT_TRUE(fetched(3));
    ASSERT_TRUE(waitUntil([&] { return _toasts.size() == 2; }));
    EXPECT_EQ(idsOf(nodes.nodeList()), std::vector<qint64>{3});
}

// An answer under every bound of its length and values, padded with empty entries, would have
// the app hold and store each entry as a whole node: a state too large to read back, which the
// next start then left aside, signed out and with every setting gone.
TEST_F(NodeControllerTest, AListPaddedWithEmptyEntriesIsRefusedBeforeItCostsMemoryOrTheState) {
    putServices();
    AppData& data = GlobalData::appData();
    data.token = QStringLiteral("tok-kept-0123");
    data.proxyPort = QStringLiteral("7890");
    data.startUp = true;
    data.bypassSiteList = {QStringLiteral("bank.example")};
    data.selectNode = nodeOf({9, QStringLiteral("de"), 40});
    data.nodeList = {nodeOf({9, QStringLiteral("de"), 40})};
    GlobalData::saveAppData({.immediate = true});
    // 500,001 empty entries, padded to 8,000,000 bytes: under 8 MiB and under 524,288 values.
    QByteArray body = R"({"code":0,"msg":"ok","data":{"list":[{})";
    for (int i = 0; i < 500'000; ++i) {
        body += ",{}";
    }
    body += R"(],"pad":")";
    body += QByteArray(8'000'000 - body.size() - 3, ' ') + R"("}})";
    ASSERT_EQ(body.size(), 8'000'000);
    _backend.route(kNodeList, {ScriptedReply::text(body, 200, "application/json")});

    const qint64 peakBefore = test::peakResidentBytes();
    NodeController& nodes = makeNodes();
    ASSERT_TRUE(waitUntil([&] { return !_toasts.empty() && nodes.settled(); }));
    EXPECT_EQ(_toasts,
              std::vector<QString>{QStringLiteral("The server list is too large to load")});
    // The answer itself, and the stand-in's copy of it: nothing was built of it.
    EXPECT_LT(test::peakResidentBytes() - peakBefore, 64 * 1024 * 1024 + kQuarantine);
    EXPECT_EQ(idsOf(nodes.nodeList()), std::vector<qint64>{9});
    EXPECT_EQ(logLines(QStringLiteral("Failed to get node list")),
              QStringList{QStringLiteral(
                  "ERROR [VPN] Failed to get node list: The answer from %1 holds more than "
                  "20000 entries in one list, more than any answer the app reads.")
                              .arg(_backend.origin())});

    // The next start: still signed in, with its settings.
    GlobalData::flushPendingSave();
    GlobalData::resetForTesting();
    test::runTask(GlobalData::init());
    EXPECT_EQ(GlobalData::appData().token, QStringLiteral("tok-kept-0123"));
    EXPECT_EQ(GlobalData::appData().proxyPort, QStringLiteral("7890"));
    EXPECT_TRUE(GlobalData::appData().startUp);
    EXPECT_EQ(GlobalData::appData().bypassSiteList,
              std::vector<QString>{QStringLiteral("bank.example")});
    EXPECT_EQ(GlobalData::appData().nodeList.size(), 1U);
}

// Before the window's texts exist (the first fetch at start-up), the stored list is shown all
// the same, and the user is told once the texts are there.
TEST_F(NodeControllerTest, AListBeyondItsBoundBeforeTheWindowStillShowsTheStoredOne) {
    putServices();
    GlobalData::appData().selectNode = nodeOf({9, QStringLiteral("de"), 40});
    GlobalData::appData().nodeList = {nodeOf({9, QStringLiteral("de"), 40})};
    answer(kNodeList, {{"list", std::vector<int>(600'000, 0)}});
    NavigationRoot::setContextProvider([] { return nullptr; });
    NodeController& nodes = makeNodes();
    const auto fetched = [&](int times) {
        return waitUntil([&] { return count(kNodeList) == times && nodes.settled(); });
    };
    ASSERT_TRUE(fetched(1));
    EXPECT_EQ(viewOf(nodes.sectionList()),
              (std::vector<SectionView>{{QStringLiteral("Germany"), 9, 40, {9}}}));
    EXPECT_TRUE(_toasts.empty());

    NavigationRoot::setContextProvider([this] { return &_texts; });
    nodes.getData();
    ASSERT_TRUE(fetched(2));
    ASSERT_TRUE(waitUntil([&] { return !_toasts.empty(); }));
    EXPECT_EQ(_toasts,
              std::vector<QString>{QStringLiteral("The server list is too large to load")});
}

TEST_F(NodeControllerTest, AMeasuredLatencyOutlivesTheListAndTheBackendDelayFillsNewNodes) {
    putServices();
    GlobalData::appData().nodeList = {nodeOf({1, QStringLiteral("us"), 95})};
    Json list = listOf({{1, QStringLiteral("us"), 10000, 0, 0, 40},
                        {2, QStringLiteral("de"), 10000, 0, 0, 40},
                        {3, QStringLiteral("de"), 0, 0, 0, 30}});
    // With an address, so that the latency pass does not leave them alone.
    for (Json& node : list["list"]) {
        node["connAddress"] = "node.example";
    }
    answer(kNodeList, list);
    NodeController& nodes = makeNodes();
    ASSERT_TRUE(waitUntil([&] { return !nodes.sectionList().empty(); }));
    // At the merge the old measurement wins; the sections were built from it.
    EXPECT_EQ(viewOf(nodes.sectionList()),
              (std::vector<SectionView>{{QStringLiteral("United States"), 1, 95, {1}},
                                        {QStringLiteral("Germany"), 3, 30, {2, 3}}}));
    // The latency pass that follows takes the backend's delays.
    ASSERT_TRUE(waitUntil([&] { return nodes.nodeList()[0]->pingValue == 40; }));
    EXPECT_EQ(GlobalData::appData().nodeList[0].pingValue, 40);
}

TEST_F(NodeControllerTest, ALatencyMeasuredForAReplacedListLandsInItsStillLiveNodes) {
    bool released = false;
    int measured = 0;
    putServices([&](VpnNode) -> QCoro::Task<int> {
        ++measured;
        while (!released) {
            co_await QCoro::sleepFor(5ms);  // a measurement held until the test lets it go
        }
        co_return 42;
    });
    VpnNode node = nodeOf({1, QStringLiteral("us")});
    node.connAddress = QStringLiteral("node1.example");
    answer(kNodeList, {{"list", {node.toJson()}}});
    NodeController& nodes = makeNodes();
    ASSERT_TRUE(waitUntil([&] { return measured == 1; }));
    // A row of the home page holds the node while a newer list replaces the controller's.
    const SharedNode shown = nodes.nodeList().at(0);
    nodes.getData();
    ASSERT_TRUE(waitUntil([&] { return measured == 2; }));
    EXPECT_NE(nodes.nodeList().at(0), shown);

    released = true;
    ASSERT_TRUE(waitUntil([&] { return shown->pingValue == 42; }));
    ASSERT_TRUE(waitUntil([&] { return nodes.nodeList().at(0)->pingValue == 42; }));
}

TEST_F(NodeControllerTest, AutoConnectWaitsForTheFirstGoodListAndRunsOnce) {
    putServices();
    GlobalData::appData().autoConnect = true;
    _backend.route(kNodeList, {ScriptedReply::envelope(nullptr, 1, QStringLiteral("not yet")),
                               ScriptedReply::envelope(listOf({{5, QStringLiteral("nl"), 30}}))});
    NodeController& nodes = makeNodes();
    follow(nodes);
    ASSERT_TRUE(
        waitUntil([&] { return !logLines(QStringLiteral("Failed to get node list")).isEmpty(); }));
    EXPECT_EQ(count(kNodeConfig), 0);
    EXPECT_FALSE(showed(ClashCoreStatus::connecting));

    nodes.getData();
    // The connect asks for the node's configuration (which the stand-in does not have).
    ASSERT_TRUE(waitUntil([&] { return count(kNodeConfig) == 1; }));
    EXPECT_EQ(requestsTo(kNodeConfig)[0].jsonBody()["id"], 5);
    ASSERT_TRUE(waitUntil([&] { return showed(ClashCoreStatus::connectError); }));

    nodes.getData();
    ASSERT_TRUE(waitUntil([&] { return count(kNodeList) == 3; }));
    ASSERT_TRUE(
        waitUntil([&] { return nodes.nodeList().size() == 1 && !nodes.sectionList().empty(); }));
    nodes.getData();
    ASSERT_TRUE(waitUntil([&] { return count(kNodeList) == 4; }));
    EXPECT_EQ(count(kNodeConfig), 1);
}

TEST_F(NodeControllerTest, TheButtonStartsWhatItShowsAsOffAndStopsEverythingElse) {
    NodeController& nodes = makeIdleNodes();
    ASSERT_FALSE(HasFailure());
    using enum ClashCoreStatus;
    struct Case {
        ClashCoreStatus shown;
        bool starts;
    };
    for (const Case& c :
         {Case{none, true}, Case{disconnected, true}, Case{connectError, true},
          Case{connecting, false}, Case{connected, false}, Case{disconnecting, false}}) {
        SCOPED_TRACE(toString(c.shown).toStdString());
        nodes.setVpnStatus(c.shown);
        clearLog();
        const qsizetype killSwitchAsked = count(kKillSwitch);

        nodes.startOrStop();

        // A start shows connecting at once and asks the kill switch; a stop reaches the core,
        // and a connection that was up shows as going at once.
        EXPECT_EQ(nodes.vpnStatus(),
                  c.starts ? connecting : (c.shown == connected ? disconnecting : c.shown));
        EXPECT_EQ(logLines(QStringLiteral("Stopping VPN")).size(), c.starts ? 0 : 1);
        ASSERT_TRUE(waitUntil([&] { return nodes.settled(); }, 10s));
        EXPECT_EQ(count(kKillSwitch) > killSwitchAsked, c.starts);
    }
}

TEST_F(NodeControllerTest, TapsDuringAConnectLeaveTheLatestToConnectOnceItHasEnded) {
    putServices();
    // The set-up's kill-switch fetch is answered at once, the first connect's slowly, so that
    // the taps come while it is under way.
    _backend.route(kKillSwitch, {ScriptedReply::json({{"useLegacyCore", false}}),
                                 ScriptedReply::json({{"useLegacyCore", false}}).after(800ms),
                                 ScriptedReply::json({{"useLegacyCore", false}})});
    answer(kNodeList, listOf({{1, QStringLiteral("de"), 50},
                              {2, QStringLiteral("gb"), 60},
                              {3, QStringLiteral("fr"), 70},
                              {4, QStringLiteral("us"), 80}}));
    NodeController& nodes = makeNodes();
    ASSERT_TRUE(
        waitUntil([&] { return count(kKillSwitch) == 1 && nodes.sectionList().size() == 4; }));
    ASSERT_TRUE(
        waitUntil([&] { return _timers->activeCount(ManualTimers::Kind::singleShot) >= 1; }, 5s));
    follow(nodes);
    const auto header = [&](int i) { return nodes.sectionList()[i].header; };

    nodes.selectVpnNode(header(0));
    ASSERT_TRUE(waitUntil([&] { return count(kKillSwitch) == 2; }));
    nodes.selectVpnNode(header(1));
    nodes.selectVpnNode(header(2));
    EXPECT_EQ(nodes.selectNode()->id, 3);
    EXPECT_EQ(nodes.vpnStatus(), ClashCoreStatus::connecting);
    EXPECT_EQ(logLines(QStringLiteral("connect queued")).size(), 2);

    // The backend has no configuration to give: each connect fails, but only the one the user
    // still wants says so.
    ASSERT_TRUE(
        waitUntil([&] { return showed(ClashCoreStatus::connectError) && nodes.settled(); }, 10s));
    std::vector<qint64> configured;
    for (const auto& request : requestsTo(kNodeConfig)) {
        configured.push_back(request.jsonBody()["id"].get<qint64>());
    }
    EXPECT_EQ(configured, (std::vector<qint64>{1, 3})) << "the choice in between was dropped";
    EXPECT_EQ(std::count(_statuses.begin(), _statuses.end(), ClashCoreStatus::connectError), 1);
    // While the latest choice waited, the button showed it on its way, not what the connect it
    // followed reported as it failed and stopped.
    const auto tapped = std::find(_statuses.begin(), _statuses.end(), ClashCoreStatus::connecting);
    const auto failed = std::find(tapped, _statuses.end(), ClashCoreStatus::connectError);
    EXPECT_EQ(std::vector<ClashCoreStatus>(tapped, failed),
              std::vector<ClashCoreStatus>{ClashCoreStatus::connecting});
    EXPECT_EQ(_toasts.size(), 1u) << "the first connect's failure was shown";
    EXPECT_TRUE(logLines(QStringLiteral("another connect is still under way")).isEmpty());
}

TEST_F(NodeControllerTest, ThePremiumAndTierGatesAnswerInsteadOfConnecting) {
    putServices();
    GlobalData::appData().token = QStringLiteral("stored-token");
    ServiceRegistry::instance().put(std::make_unique<UserController>());
    AppData& data = GlobalData::appData();
    data.selectNode = nodeOf({5, QStringLiteral("us"), 100, 2});
    data.userData.level = 0;
    answer(kNodeList, {{"list", Json::array()}});
    NodeController& nodes = makeNodes();
    follow(nodes);
    ASSERT_TRUE(waitUntil([&] { return nodes.vpnStatus() == ClashCoreStatus::disconnected; }));

    // A level-2 node for a free account: the premium dialog, no connection.
    runTask(nodes.start());
    EXPECT_EQ(_shell.premiumDialogs, 1);
    EXPECT_EQ(nodes.vpnStatus(), ClashCoreStatus::disconnected);
    data.userData.level = 1;
    runTask(nodes.start());
    EXPECT_EQ(_shell.premiumDialogs, 1);
    EXPECT_EQ(count(kNodeConfig), 1);
    ASSERT_TRUE(waitUntil([&] { return showed(ClashCoreStatus::connectError); }));

    // A level-3 node for an account below level 2: the top-up page; the selection stays.
    const SharedNode locked = std::make_shared<VpnNode>(nodeOf({6, QStringLiteral("jp"), 50, 3}));
    nodes.selectVpnNode(locked);
    ASSERT_TRUE(waitUntil([&] { return count(kWebToken) == 1; }));
    EXPECT_EQ(nodes.selectNode()->id, 5);
    EXPECT_EQ(_shell.rootPops, 0);

    data.userData.level = 2;
    nodes.selectVpnNode(locked);
    EXPECT_EQ(nodes.selectNode(), locked);
    EXPECT_EQ(data.selectNode.id, 6);
    EXPECT_EQ(_shell.rootPops, 1);
    ASSERT_TRUE(waitUntil([&] { return count(kNodeConfig) == 2; }));
    EXPECT_EQ(requestsTo(kNodeConfig)[1].jsonBody()["id"], 6);
    EXPECT_EQ(count(kWebToken), 1);
}

TEST_F(NodeControllerTest, StatusesSwitchTheLiveSpeedTheReportsAndTheSystemProxy) {
    // The core's live-speed stream: one sample as soon as someone listens.
    QWebSocketServer core(QStringLiteral("core"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(core.listen(QHostAddress::LocalHost));
    QObject::connect(&core, &QWebSocketServer::newConnection, &core, [&core] {
        QWebSocket* peer = core.nextPendingConnection();
        // The server hands the socket over; it goes with the server.
        peer->setParent(&core);
        peer->sendTextMessage(QStringLiteral(R"({"up":1024,"down":4096})"));
    });
    const QUrl controller(QStringLiteral("http://127.0.0.1:%1").arg(core.serverPort()));
    _coreController = [controller] { return CoreController{controller, {}}; };
    // Not a port: the system proxy points at the fallback port, where the core listens then.
    GlobalData::appData().proxyPort = QStringLiteral("80x");
    putServices();
    answer(kNodeList, listOf({{1, QStringLiteral("us"), 50}}));
    NodeController& nodes = makeNodes();
    ASSERT_TRUE(waitUntil([&] {
        return nodes.vpnStatus() == ClashCoreStatus::disconnected && !nodes.sectionList().empty();
    }));
    int changes = 0;
    int samples = 0;
    QObject::connect(&nodes, &NodeController::changed, &nodes, [&] { ++changes; });
    QObject::connect(&nodes, &NodeController::trafficChanged, &nodes, [&] { ++samples; });
    ClashCoreStatusStream& statuses = *connection().statusStream();
    const FakeProxy userProxy = webProxy();
    const FakeProxy pointedAtTheCore{
        .enabled = true, .server = QStringLiteral("127.0.0.1"), .port = 7892};
    const auto reach = [&](ClashCoreStatus status) {
        statuses.publish(status);
        return waitUntil([&] { return nodes.vpnStatus() == status && nodes.settled(); });
    };

    ASSERT_TRUE(reach(ClashCoreStatus::connected));
    EXPECT_EQ(webProxy(), pointedAtTheCore);
    EXPECT_EQ(_timers->activeCount(ManualTimers::Kind::periodic), 1);
    ASSERT_TRUE(waitUntil([&] { return samples == 1; }));
    EXPECT_EQ(nodes.traffic(), Traffic::fromTrafficMessage(R"({"up":1024,"down":4096})"));
    // The sample alone rebuilds nothing: the one change is the status.
    EXPECT_EQ(changes, 1);

    // Disconnecting stops the speed and the reports but leaves the proxy until the end.
    ASSERT_TRUE(reach(ClashCoreStatus::disconnecting));
    EXPECT_EQ(_timers->activeCount(ManualTimers::Kind::periodic), 0);
    EXPECT_EQ(nodes.traffic(), Traffic());
    // The views of the speed hear that it went back to zero.
    EXPECT_EQ(samples, 2);
    EXPECT_EQ(webProxy(), pointedAtTheCore);
    ASSERT_TRUE(reach(ClashCoreStatus::disconnected));
    EXPECT_EQ(webProxy(), userProxy);

    // A failed connection gives the proxy back too; connecting leaves it as it is.
    ASSERT_TRUE(reach(ClashCoreStatus::connected));
    EXPECT_EQ(webProxy(), pointedAtTheCore);
    ASSERT_TRUE(reach(ClashCoreStatus::connecting));
    EXPECT_EQ(webProxy(), pointedAtTheCore);
    ASSERT_TRUE(reach(ClashCoreStatus::connectError));
    EXPECT_EQ(webProxy(), userProxy);
    EXPECT_EQ(_timers->activeCount(ManualTimers::Kind::periodic), 0);
}

// The proxy port applies from the next connection: one typed while a core comes up leaves the
// system proxy where that core listens, not at a port nobody of ours holds.
TEST_F(NodeControllerTest, TheSystemProxyPointsWhereTheCoreListens) {
    // Cut waits, but a core slow to come up is waited for rather than given up on.
    ClashCoreClient::Timing timing = test::fastCoreTiming();
    timing.readiness.failedProbeGrace = ClashCoreClient::Timing().readiness.failedProbeGrace;
    ClashCoreClient::setTimingForTesting(timing);
    const quint16 corePort = test::freeLoopbackPort();
    GlobalData::appData().proxyPort = QString::number(corePort);
    // Slow to come up, so that the user is still typing while it does.
    serveStandInCore({{"ready_after_ms", 300}});
    NodeController& nodes = makeIdleNodes();
    ASSERT_FALSE(HasFailure());

    nodes.startOrStop();
    ASSERT_TRUE(waitUntil(
        [&] { return !logLines(QStringLiteral("Starting VPN: preparing")).isEmpty(); }));
    nodes.setProxyPort(QStringLiteral("18080"));
    ASSERT_TRUE(waitUntil(
        [&] { return nodes.vpnStatus() == ClashCoreStatus::connected && nodes.settled(); }, 20s));

    EXPECT_EQ(webProxy(), (FakeProxy{.enabled = true,
                                     .server = QStringLiteral("127.0.0.1"),
                                     .port = corePort}));
    nodes.stop();
    ASSERT_TRUE(waitUntil(
        [&] { return nodes.vpnStatus() == ClashCoreStatus::disconnected && nodes.settled(); }));
}

// A list without the node in use moves the selection to its first node and reconnects
// nothing; the window goes on naming the node the core runs, as withdrawn, until the
// connection ends.
TEST_F(NodeControllerTest, ANodeWithdrawnWhileInUseStaysCurrentUntilTheConnectionEnds) {
    ClashCoreClient::setTimingForTesting(test::fastCoreTiming());
    GlobalData::appData().proxyPort = QString::number(test::freeLoopbackPort());
    serveStandInCore();
    NodeController& nodes = makeIdleNodes();
    ASSERT_FALSE(HasFailure());
    nodes.startOrStop();
    ASSERT_TRUE(waitUntil(
        [&] { return nodes.vpnStatus() == ClashCoreStatus::connected && nodes.settled(); }, 20s));
    EXPECT_EQ(nodes.currentNode()->id, 1);
    EXPECT_FALSE(nodes.currentNodeWithdrawn());

    const auto newList = [&](const std::vector<TestNode>& list) {
        answer(kNodeList, listOf(list));
        const qsizetype asked = count(kNodeList);
        nodes.getData();
        return waitUntil([&] { return count(kNodeList) > asked && nodes.settled() &&
                                      nodes.nodeList().front()->id == list.front().id; });
    };
    // Still offered, among others: nothing changes.
    ASSERT_TRUE(newList({{3, QStringLiteral("nl"), 40}, {1, QStringLiteral("us"), 50}}));
    EXPECT_EQ(nodes.selectNode()->id, 1);
    EXPECT_FALSE(nodes.currentNodeWithdrawn());

    ASSERT_TRUE(newList({{2, QStringLiteral("nl"), 40}}));
    EXPECT_EQ(nodes.selectNode()->id, 2);
    EXPECT_EQ(nodes.currentNode()->id, 1);
    EXPECT_TRUE(nodes.currentNodeWithdrawn());
    EXPECT_EQ(nodes.vpnStatus(), ClashCoreStatus::connected);
    EXPECT_EQ(count(kNodeConfig), 1) << "nothing reconnected";
    EXPECT_EQ(logLines(QStringLiteral("Starting VPN: preparing")).size(), 1);

    // The user picks a node: the window names it from the tap on.
    nodes.selectVpnNode(nodes.nodeList().front());
    EXPECT_EQ(nodes.currentNode()->id, 2);
    EXPECT_FALSE(nodes.currentNodeWithdrawn());
    ASSERT_TRUE(waitUntil(
        [&] { return nodes.vpnStatus() == ClashCoreStatus::connected && nodes.settled(); }, 20s));
    EXPECT_EQ(requestsTo(kNodeConfig).back().jsonBody()["id"], 2);
    EXPECT_EQ(nodes.currentNode()->id, 2);

    // Withdrawn again, then disconnected: the selection is current once more.
    ASSERT_TRUE(newList({{4, QStringLiteral("fr"), 40}}));
    EXPECT_TRUE(nodes.currentNodeWithdrawn());
    nodes.stop();
    ASSERT_TRUE(waitUntil(
        [&] { return nodes.vpnStatus() == ClashCoreStatus::disconnected && nodes.settled(); }));
    EXPECT_EQ(nodes.currentNode()->id, 4);
    EXPECT_FALSE(nodes.currentNodeWithdrawn());
}

// The daemon answers a stop only once its core has ended, and the core client publishes
// nothing before: the window says the connection is going from the tap on, and the live speed
// stops. A stop that fails without a status leaves the core client's status, not the guess.
TEST_F(NodeControllerTest, AStopShowsDisconnectingUntilTheCoreClientSaysHowItEnded) {
    test::ScriptedHelper helper({.writes = {test::ScriptedHelper::line(R"({"ok":true})")}});
    ASSERT_TRUE(helper.listen());
    test::useHelperAt(helper.socketPath());
    NodeController& nodes = makeIdleNodes();
    ASSERT_FALSE(HasFailure());
    using enum ClashCoreStatus;
    for (const bool stopFails : {false, true}) {
        SCOPED_TRACE(stopFails ? "the daemon refuses the stop" : "the daemon stops its core");
        helper.setScriptFor(
            QStringLiteral("stop"),
            {.writes = {test::ScriptedHelper::line(stopFails ? R"({"ok":false,"error":"refused"})"
                                                             : R"({"ok":true})")}});
        helper.setScriptFor(QStringLiteral("status"),
                            {.writes = {test::ScriptedHelper::line(
                                 R"({"ok":true,"data":{"running":true,"status":"running"}})")}});
        connection().statusStream()->publish(connected);
        ASSERT_TRUE(waitUntil([&] { return nodes.vpnStatus() == connected && nodes.settled(); }));
        EXPECT_EQ(_timers->activeCount(ManualTimers::Kind::periodic), 1);
        _statuses.clear();
        follow(nodes);

        nodes.stop();

        EXPECT_EQ(nodes.vpnStatus(), disconnecting);
        EXPECT_EQ(_timers->activeCount(ManualTimers::Kind::periodic), 0);
        EXPECT_EQ(nodes.traffic(), Traffic());
        ASSERT_TRUE(waitUntil([&] { return nodes.settled(); }, 10s));
        const ClashCoreStatus machine = runTask(ClashCoreClient::currentState());
        EXPECT_EQ(nodes.vpnStatus(), machine);
        EXPECT_NE(nodes.vpnStatus(), disconnecting);
        EXPECT_EQ(_statuses.front(), disconnecting);
        QObject::disconnect(&nodes, &NodeController::changed, &nodes, nullptr);
    }
}

// A stop the daemon fails ends in the status the core client publishes for it, in the order
// statuses come: the connection whose core still runs is shown connected again once, with one
// apply of the system proxy; a stop during the connect's first steps, with nothing started,
// leaves no connecting behind.
TEST_F(NodeControllerTest, AStopTheDaemonFailsEndsInTheStatusTheCoreClientPublishes) {
    const auto line = [](const char* json) {
        return test::HelperScript{.writes = {test::ScriptedHelper::line(json)}};
    };
    const char* const runs = R"({"ok":true,"data":{"running":true,"status":"running"}})";
    test::ScriptedHelper helper(line(R"({"ok":true})"));
    helper.setScriptFor(QStringLiteral("status"),
                        line(R"({"ok":true,"data":{"running":false,"status":"stopped"}})"));
    ASSERT_TRUE(helper.listen());
    test::useHelperAt(helper.socketPath());
    NodeController& nodes = makeIdleNodes();
    ASSERT_FALSE(HasFailure());
    using enum ClashCoreStatus;
    const auto stopFails = [&](const char* status) {
        helper.setScriptFor(QStringLiteral("stop"), line(R"({"ok":false,"error":"refused"})"));
        helper.setScriptFor(QStringLiteral("status"), line(status));
    };

    {
        SCOPED_TRACE("connected, and the daemon's core still runs");
        const test::StandInProgram controller(test::stand_in_script::coreController(), 1);
        helper.setScriptFor(QStringLiteral("status"), line(runs));
        ASSERT_TRUE(runTask(ClashCoreClient::startVPN(
            test::standInConfig(nullptr, {},
                                QStringLiteral("127.0.0.1:%1").arg(controller.ports().front())))));
        ASSERT_TRUE(waitUntil([&] { return nodes.vpnStatus() == connected && nodes.settled(); }));
        stopFails(runs);
        // Every status the controller takes on, each time it does.
        std::vector<ClashCoreStatus> taken;
        const QMetaObject::Connection hearing = QObject::connect(
            &nodes, &NodeController::changed, &nodes, [&] { taken.push_back(nodes.vpnStatus()); });

        nodes.stop();

        ASSERT_TRUE(waitUntil([&] { return nodes.settled(); }, 10s));
        QObject::disconnect(hearing);
        EXPECT_EQ(taken, (std::vector<ClashCoreStatus>{disconnecting, connected}));
        EXPECT_TRUE(webProxy().enabled);
        EXPECT_EQ(webProxy().port, nodes.systemProxyPort()) << "the proxy points at the core again";
        EXPECT_EQ(_timers->activeCount(ManualTimers::Kind::periodic), 1) << "the reports";
        helper.setScriptFor(QStringLiteral("stop"), line(R"({"ok":true})"));
        nodes.stop();
        ASSERT_TRUE(waitUntil([&] { return nodes.vpnStatus() == disconnected && nodes.settled(); },
                              30s));
    }

    struct Case {
        const char* name;
        const char* status;  // the daemon's answer after the failed stop
        ClashCoreStatus shown;
    };
    const Case cases[] = {
        {"the daemon does not say whether its core runs", R"({"ok":false,"error":"busy"})",
         connectError},
        {"the daemon still runs a core", runs, connectError},
        {"the daemon's core does not run", R"({"ok":true,"data":{"running":false}})",
         disconnected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("stopped while the node's configuration is asked for: ") +
                     c.name);
        // Held long enough for the stop to come while the connect waits for it.
        _backend.route(kNodeConfig, {ScriptedReply::envelope(nullptr, 1, QStringLiteral("Node "
                                                                                        "offline"))
                                         .after(1500ms)});
        const qsizetype asked = count(kNodeConfig);
        stopFails(c.status);
        nodes.startOrStop();
        ASSERT_TRUE(waitUntil([&] { return count(kNodeConfig) > asked; }));
        ASSERT_EQ(nodes.vpnStatus(), connecting);

        nodes.stop();

        ASSERT_TRUE(waitUntil([&] { return nodes.settled(); }, 10s));
        EXPECT_EQ(nodes.vpnStatus(), c.shown);
        EXPECT_EQ(nodes.vpnStatus(), runTask(ClashCoreClient::currentState()));
    }
    helper.setScriptFor(QStringLiteral("stop"), line(R"({"ok":true})"));
}

TEST_F(NodeControllerTest, NoLatencyIsMeasuredWhileConnected) {
    int measured = 0;
    putServices([&](VpnNode) -> QCoro::Task<int> {
        ++measured;
        co_return 33;
    });
    VpnNode node = nodeOf({1, QStringLiteral("us")});
    node.connAddress = QStringLiteral("node1.example");
    answer(kNodeList, {{"list", {node.toJson()}}});
    NodeController& nodes = makeNodes();
    ASSERT_TRUE(waitUntil([&] { return measured == 1; }));

    connection().statusStream()->publish(ClashCoreStatus::connected);
    ASSERT_TRUE(waitUntil([&] { return nodes.vpnStatus() == ClashCoreStatus::connected; }));
    nodes.getData();
    ASSERT_TRUE(waitUntil([&] { return count(kNodeList) == 2; }));
    connection().statusStream()->publish(ClashCoreStatus::disconnected);
    ASSERT_TRUE(waitUntil([&] { return nodes.vpnStatus() == ClashCoreStatus::disconnected; }));
    nodes.getData();
    // Had the list under the connection been measured, this would be the third.
    ASSERT_TRUE(waitUntil([&] { return measured >= 2; }));
    EXPECT_EQ(measured, 2);
    // The disconnect puts the system proxy back through runs of the fake network settings
    // tool, a process for each service and setting, which a busy machine stretches past 5 s.
    ASSERT_TRUE(waitUntil([&] { return nodes.settled(); }, 60s));
}

TEST_F(NodeControllerTest, AProtocolChoiceKeepsASelectionThatFitsIt) {
    putServices();
    answer(kNodeList, {{"list", Json::array()}});
    NodeController& nodes = makeNodes();
    ASSERT_TRUE(waitUntil([&] { return nodes.vpnStatus() == ClashCoreStatus::disconnected; }));
    const auto jp = QStringLiteral("jp");
    const auto us = QStringLiteral("us");
    struct Case {
        const char* what;
        std::vector<TestNode> list;
        TestNode selected;
        qint64 type;
        std::optional<qint64> expected;
    };
    const Case cases[] = {
        {"TCP: the first fitting node of the level and area",
         {{1, jp, 10, 0, 3}, {2, us, 10, 0, 1}, {3, jp, 10, 0, 2}},
         {1, jp, 10, 0, 3},
         2,
         3},
        {"TCP: the first fitting node of the level when none of the area fits",
         {{1, jp, 10, 0, 3}, {2, us, 10, 0, 4}, {3, us, 10, 0, 1}},
         {1, jp, 10, 0, 3},
         2,
         2},
        {"TCP: the first node of the level when none fits",
         {{4, us, 10, 0, 5}, {1, jp, 10, 0, 3}},
         {1, jp, 10, 0, 3},
         2,
         4},
        {"UDP: other levels do not count",
         {{1, jp, 10, 1, 3}, {2, jp, 10, 0, 1}, {3, jp, 10, 0, 5}},
         {2, jp, 10, 0, 1},
         1,
         3},
        {"Auto: nothing of the level, the list's first",
         {{1, jp, 10, 1, 3}, {2, us, 10, 1, 0}},
         {9, jp, 10, 0, 2},
         0,
         1},
        {"a fitting selection stays", {{1, jp, 10, 0, 3}}, {7, us, 10, 0, 0}, 2, 7},
        {"an empty list keeps the selection", {}, {7, us, 10, 0, 4}, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nodes.setNodeList(sharedOf(c.list));
        nodes.setSelectNode(std::make_shared<VpnNode>(nodeOf(c.selected)));
        const Json protocol = {{"type", c.type}, {"title", "any"}, {"desc", ""}, {"subTitle", ""}};
        nodes.setProtocol(protocol);
        EXPECT_EQ(nodes.selectNode()->id, c.expected);
        EXPECT_EQ(GlobalData::appData().protocol, protocol);
        EXPECT_EQ(GlobalData::appData().selectNode.id, c.expected);
    }
    EXPECT_EQ(count(kNodeConfig), 0);
}

TEST_F(NodeControllerTest, ChoicesGoIntoTheAppState) {
    putServices();
    answer(kNodeList, {{"list", Json::array()}});
    NodeController& nodes = makeNodes();
    nodes.setBypasserType(2);
    nodes.setProxyPort(QStringLiteral("18080"));
    EXPECT_EQ(GlobalData::appData().bypasserType, 2);
    EXPECT_EQ(GlobalData::appData().proxyPort, QStringLiteral("18080"));
    EXPECT_EQ(nodes.proxyPort(), QStringLiteral("18080"));
    EXPECT_EQ(nodes.systemProxyPort(), 18080);
    nodes.setProxyPort(QStringLiteral("70000"));
    EXPECT_EQ(nodes.systemProxyPort(), 7892);
    EXPECT_EQ(NodeController::rawRuleSet().size(), 15u);
}

}  // namespace
}  // namespace tolvex
