#include "services/system_proxy_service.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>

#include <unistd.h>

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "channel/daemon_run_record.h"
#include "common/json_reader.h"
#include "common/preferences_store.h"
#include "common/toast.h"
#include "support/core_client_seams.h"
#include "support/fake_networksetup.h"
#include "support/free_port.h"
#include "support/logged_test.h"
#include "support/manual_timers.h"
#include "support/scripted_helper.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::FakeProxy;
using test::FakeService;

const QString kPac = QStringLiteral("http://pac.example:8080/proxy.pac");

FakeProxy on(const QString& server, int port) {
    return {true, server, port, false};
}
FakeProxy off(const QString& server, int port) {
    return {false, server, port, false};
}
FakeService unset(const QString& name) {
    return {.name = name};
}
// A service whose proxies all have a server kept while switched off, as a Mac that once used
// proxies has. A restore can give such a service back exactly; see the test on proxies without
// a usable server for why an unset one cannot be.
FakeService configured(const QString& name) {
    return {.name = name,
            .web = off(QStringLiteral("old.proxy"), 3128),
            .secureWeb = off(QStringLiteral("old.proxy"), 3129),
            .socks = off(QStringLiteral("old.proxy"), 1080)};
}
FakeService withWeb(FakeService service, const FakeProxy& web) {
    service.web = web;
    return service;
}
FakeService withSocks(FakeService service, const FakeProxy& socks) {
    service.socks = socks;
    return service;
}
FakeService withAutoProxy(FakeService service, const QString& url) {
    service.autoProxyEnabled = true;
    service.autoProxyUrl = url;
    return service;
}

// Every enabled service of the fake pointed at the core's port, with the automatic
// configuration off and everything else as it was.
FakeService applied(FakeService service, int port) {
    for (FakeProxy* proxy : {&service.web, &service.secureWeb, &service.socks}) {
        proxy->enabled = true;
        proxy->server = QStringLiteral("127.0.0.1");
        proxy->port = port;
    }
    service.autoProxyEnabled = false;
    return service;
}

std::vector<FakeService> namesAndSettings() {
    return {
        {.name = QStringLiteral("Office \"Dock\" Ethernet"),
         .web = {true, QStringLiteral("proxy.corp"), 8080, true},
         .secureWeb = on(QStringLiteral("secure.corp"), 8443),
         .socks = off(QStringLiteral("socks.corp"), 1080)},
        {.name = QStringLiteral("Wi-Fi"),
         .web = off(QStringLiteral("old.proxy"), 3128),
         .secureWeb = off(QStringLiteral("old.proxy"), 3129),
         .socks = off(QStringLiteral("old.proxy"), 1081),
         .autoProxyEnabled = true,
         .autoProxyUrl = kPac},
        // Both carry an asterisk in the listing, so the service never names them.
        {.name = QStringLiteral("It's *Special*"), .web = on(QStringLiteral("special"), 1)},
        {.name = QStringLiteral("Bluetooth PAN"),
         .enabled = false,
         .web = on(QStringLiteral("bt.proxy"), 8000),
         .autoProxyEnabled = true,
         .autoProxyUrl = kPac},
        {.name = QStringLiteral("USB 10/100 LAN 'Hub'"),
         .web = on(QStringLiteral("10.0.0.1"), 3128),
         .secureWeb = on(QStringLiteral("10.0.0.1"), 3129),
         .socks = on(QStringLiteral("10.0.0.2"), 1080),
         .autoProxyEnabled = false,
         .autoProxyUrl = QStringLiteral("http://wpad/wpad.dat")},
    };
}

using Values = QHash<QString, QString>;

TEST(SystemProxyServiceParsingTest, OutputLinesBecomeKeysAndValues) {
    const std::vector<std::pair<QString, Values>> cases = {
        {QStringLiteral("Enabled: No\nServer: \nPort: 0\nAuthenticated Proxy Enabled: 0\n"),
         {{QStringLiteral("Enabled"), QStringLiteral("No")},
          {QStringLiteral("Server"), QString()},
          {QStringLiteral("Port"), QStringLiteral("0")},
          {QStringLiteral("Authenticated Proxy Enabled"), QStringLiteral("0")}}},
        // Further colons stay in the value; every kind of line break counts.
        {QStringLiteral("URL: http://pac.example:8080/proxy.pac\r\nEnabled: Yes\rPort:1"),
         {{QStringLiteral("URL"), kPac},
          {QStringLiteral("Enabled"), QStringLiteral("Yes")},
          {QStringLiteral("Port"), QStringLiteral("1")}}},
        // Lines without a key are skipped; a later key wins.
        {QStringLiteral("  Server :  proxy.corp  \n: lost\nno colon here\n\n   \nServer: later"),
         {{QStringLiteral("Server"), QStringLiteral("later")}}},
        {QString(), {}},
    };
    for (const auto& [output, expected] : cases) {
        EXPECT_EQ(SystemProxyService::_parseNetworksetupOutput(output), expected)
            << output.toStdString();
    }
}

TEST(SystemProxyServiceParsingTest, ValuesAreReadByTheirRules) {
    using Text = std::optional<QString>;
    const std::vector<std::pair<Text, bool>> enabled = {{std::nullopt, false},
                                                        {QString(), false},
                                                        {QStringLiteral("Yes"), true},
                                                        {QStringLiteral("YES"), true},
                                                        {QStringLiteral("yes sir"), true},
                                                        {QStringLiteral("1"), true},
                                                        {QStringLiteral("No"), false},
                                                        {QStringLiteral("0"), false},
                                                        {QStringLiteral("11"), false},
                                                        {QStringLiteral("true"), false}};
    for (const auto& [value, expected] : enabled) {
        EXPECT_EQ(SystemProxyService::_parseEnabled(value), expected)
            << value.value_or(QStringLiteral("<none>")).toStdString();
    }

    const std::vector<std::pair<Text, Text>> hosts = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("0.0.0.0"), std::nullopt},
        {QStringLiteral("(null)"), std::nullopt},
        {QStringLiteral(" proxy.corp "), QStringLiteral("proxy.corp")}};
    for (const auto& [value, expected] : hosts) {
        EXPECT_EQ(SystemProxyService::_normalizeProxyHost(value), expected)
            << value.value_or(QStringLiteral("<none>")).toStdString();
    }

    const std::vector<std::pair<Text, std::optional<qint64>>> ports = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("0"), std::nullopt},
        {QStringLiteral("-8080"), std::nullopt},
        {QStringLiteral("80a"), std::nullopt},
        {QStringLiteral("8080"), 8080},
        {QStringLiteral("1"), 1},
        {QStringLiteral("4294967296"), 4294967296LL}};
    for (const auto& [value, expected] : ports) {
        EXPECT_EQ(SystemProxyService::_parsePort(value), expected)
            << value.value_or(QStringLiteral("<none>")).toStdString();
    }
}

const QString kNotSet =
    QStringLiteral("The system proxy could not be set, so some apps may bypass the VPN");
const QString kNotRestored =
    QStringLiteral("Your own proxy settings could not be put back. The app will try again later");

class SystemProxyServiceTest : public test::LoggedTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LoggedTest::SetUp());
        PreferencesStore::setInstance(std::make_unique<InMemoryPreferencesStore>());
        Toast::setPresenter(
            [this](const QString& text, std::chrono::milliseconds) { _toasts.append(text); });
    }
    void TearDown() override {
        Toast::setPresenter({});
        PreferencesStore::setInstance(nullptr);
        LoggedTest::TearDown();
    }

    // The names of the services whose settings the preferences keep for the next start; none
    // when nothing is kept.
    static std::optional<QStringList> keptServices() {
        const auto text = PreferencesStore::instance().getString(SystemProxyService::kSavedKey);
        if (!text) {
            return std::nullopt;
        }
        QStringList names;
        for (const MacProxyServiceEntry& entry :
             SavedSystemProxy::fromJson(readJson(*text)).services) {
            names.append(entry.service);
        }
        return names;
    }

    // The service's log lines, without their time stamps.
    QStringList proxyLog() const {
        static const QRegularExpression stamp(QStringLiteral("^\\[[^\\]]*\\] "));
        QStringList lines;
        for (QString line : logText().split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("[PROXY]"))) {
                lines.append(line.remove(stamp));
            }
        }
        return lines;
    }

    bool called(const QString& verb, const QString& service) const {
        for (const QStringList& call : _fake.calls()) {
            if (call.value(0) == verb && call.value(1) == service) {
                return true;
            }
        }
        return false;
    }

    // The argument lists of the runs for `service` since the calls were last cleared.
    QList<QStringList> callsFor(const QString& service) const {
        QList<QStringList> calls;
        for (const QStringList& call : _fake.calls()) {
            if (call.value(1) == service) {
                calls.append(call);
            }
        }
        return calls;
    }

    test::FakeNetworksetup _fake;
    QStringList _toasts;
};

// Whether the tool answers "-getautoproxystate"; without it the flag comes from the URL read.
class SystemProxyRoundTripTest : public SystemProxyServiceTest,
                                 public ::testing::WithParamInterface<bool> {};

TEST_P(SystemProxyRoundTripTest, ApplyThenRestoreLeavesEverythingAsItWas) {
    if (!GetParam()) {
        _fake.addRule(QStringLiteral("-getautoproxystate"), QStringLiteral("unsupported"));
    }
    const std::vector<FakeService> before = namesAndSettings();
    _fake.setServices(before);
    SystemProxyService service(_fake.tool());

    test::runTask(service.applySystemProxy(7890));

    std::vector<FakeService> expected = before;
    for (size_t i : {0, 1, 4}) {
        expected[i] = applied(expected[i], 7890);
    }
    EXPECT_EQ(_fake.services(), expected);

    test::runTask(service.restoreSystemProxy());

    EXPECT_EQ(_fake.services(), before);
    for (const QStringList& call : _fake.calls()) {
        EXPECT_NE(call.value(1), QStringLiteral("It's *Special*"));
        EXPECT_NE(call.value(1), QStringLiteral("Bluetooth PAN"));
    }
    QList<QStringList> urlWrites;
    for (const QStringList& call : _fake.setCalls()) {
        if (call.value(0) == QStringLiteral("-setautoproxyurl")) {
            urlWrites.append(call);
        }
    }
    // A URL that read "(null)" is not written; the others go back whole, colons and all.
    EXPECT_EQ(urlWrites,
              QList<QStringList>(
                  {{QStringLiteral("-setautoproxyurl"), QStringLiteral("Wi-Fi"), kPac},
                   {QStringLiteral("-setautoproxyurl"), QStringLiteral("USB 10/100 LAN 'Hub'"),
                    QStringLiteral("http://wpad/wpad.dat")}}));
    // The one service left as it was is the one whose name the listing's marks could hide.
    EXPECT_EQ(proxyLog(),
              QStringList({QStringLiteral("INFO [PROXY] Applying system proxy: 127.0.0.1:7890"),
                           QStringLiteral("ERROR [PROXY] Not setting proxy on service It's "
                                          "*Special*: its name holds an asterisk, which the "
                                          "settings tool's listing marks disabled services with"),
                           QStringLiteral("ERROR [PROXY] System proxy applied only in part: not "
                                          "set on It's *Special*"),
                           QStringLiteral("INFO [PROXY] Restoring system proxy")}));
}

INSTANTIATE_TEST_SUITE_P(AutoProxyStateRead, SystemProxyRoundTripTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Answered" : "Unsupported"; });

TEST_F(SystemProxyServiceTest, ProxiesWithoutAUsableServerAreSwitchedOffByTheRestore) {
    _fake.setServices(
        {unset(QStringLiteral("Unset")),
         {.name = QStringLiteral("Any address"), .web = on(QStringLiteral("0.0.0.0"), 8080)},
         {.name = QStringLiteral("No server"), .secureWeb = on(QString(), 8443)},
         {.name = QStringLiteral("Port zero"), .socks = on(QStringLiteral("socks"), 0)}});
    SystemProxyService service(_fake.tool());

    test::runTask(service.applySystemProxy(7890));
    test::runTask(service.restoreSystemProxy());

    // Switched off; nothing clears a server, so the apply's stays behind.
    const FakeProxy leftOver = off(QStringLiteral("127.0.0.1"), 7890);
    for (const FakeService& after : _fake.services()) {
        EXPECT_FALSE(after.autoProxyEnabled) << after.name.toStdString();
        EXPECT_EQ(after.web, leftOver) << after.name.toStdString();
        EXPECT_EQ(after.secureWeb, leftOver) << after.name.toStdString();
        EXPECT_EQ(after.socks, leftOver) << after.name.toStdString();
    }
}

TEST_F(SystemProxyServiceTest, PortZeroOrBelowReadsButSetsNothing) {
    for (const int port : {0, -1}) {
        SCOPED_TRACE(port);
        _fake.setServices({unset(QStringLiteral("Wi-Fi"))});
        _fake.clearCalls();
        SystemProxyService service(_fake.tool());

        test::runTask(service.applySystemProxy(port));
        EXPECT_TRUE(called(QStringLiteral("-getautoproxystate"), QStringLiteral("Wi-Fi")));
        test::runTask(service.restoreSystemProxy());

        EXPECT_TRUE(_fake.setCalls().isEmpty());
        EXPECT_TRUE(proxyLog().isEmpty());
    }
}

TEST_F(SystemProxyServiceTest, WithoutEnabledServicesNothingIsRunButTheApplyStillSucceeds) {
    _fake.setServices({{.name = QStringLiteral("Bluetooth PAN"), .enabled = false}});
    SystemProxyService service(_fake.tool());

    test::runTask(service.applySystemProxy(7890));
    test::runTask(service.restoreSystemProxy());
    test::runTask(service.restoreSystemProxy());

    const QStringList listing = {QStringLiteral("-listallnetworkservices")};
    EXPECT_EQ(_fake.calls(), QList<QStringList>({listing, listing}));
    EXPECT_EQ(proxyLog(),
              QStringList({QStringLiteral("INFO [PROXY] Applying system proxy: 127.0.0.1:7890"),
                           QStringLiteral("INFO [PROXY] System proxy applied successfully"),
                           QStringLiteral("INFO [PROXY] Restoring system proxy")}));
}

// A switch to another node brings no restore between its two connects, and the new core may
// listen on another port (the proxy port changed meanwhile): the services follow it, and go
// back to what the user had before the first.
TEST_F(SystemProxyServiceTest, ApplyWhileAppliedMovesTheServicesAndKeepsTheFirstSavedSettings) {
    const std::vector<FakeService> before = {
        withWeb(configured(QStringLiteral("Wi-Fi")), on(QStringLiteral("proxy.corp"), 8080))};
    _fake.setServices(before);
    SystemProxyService service(_fake.tool());

    test::runTask(service.applySystemProxy(7890));
    _fake.clearCalls();
    test::runTask(service.applySystemProxy(7890));
    EXPECT_TRUE(_fake.calls().isEmpty());

    test::runTask(service.applySystemProxy(9999));
    EXPECT_EQ(_fake.services(), std::vector<FakeService>({applied(before[0], 9999)}));
    EXPECT_EQ(keptServices(), QStringList({QStringLiteral("Wi-Fi")}));

    test::runTask(service.restoreSystemProxy());
    EXPECT_EQ(_fake.services(), before);
    EXPECT_TRUE(_toasts.isEmpty());
}

// Nothing of a service that was enabled after the settings were read is kept: pointed at the
// core, it would stay there after the restore.
TEST_F(SystemProxyServiceTest, AServiceEnabledAfterTheReadingIsLeftAlone) {
    const FakeService wifi = withWeb(configured(QStringLiteral("Wi-Fi")),
                                     on(QStringLiteral("proxy.corp"), 8080));
    const FakeService dock = withWeb(configured(QStringLiteral("Dock Ethernet")),
                                     on(QStringLiteral("dock.proxy"), 3128));
    FakeService dockDisabled = dock;
    dockDisabled.enabled = false;
    _fake.setServices({wifi, dockDisabled});
    const QStringList lastRead = {QStringLiteral("-getautoproxystate"), QStringLiteral("Wi-Fi")};
    _fake.addRule(lastRead[0], QStringLiteral("gate"), lastRead[1], QStringLiteral("read-may-end"));
    SystemProxyService service(_fake.tool(30s));

    QCoro::Task<> apply = service.applySystemProxy(7890);
    ASSERT_TRUE(test::waitUntil([&] { return _fake.calls().contains(lastRead); }, 60s));
    _fake.setServices({wifi, dock});
    _fake.openGate(QStringLiteral("read-may-end"));
    test::runTask(std::move(apply));

    EXPECT_EQ(_fake.services(), std::vector<FakeService>({applied(wifi, 7890), dock}));
    EXPECT_TRUE(_toasts.isEmpty());
    test::runTask(service.restoreSystemProxy());
    EXPECT_EQ(_fake.services(), std::vector<FakeService>({wifi, dock}));
}

TEST_F(SystemProxyServiceTest, AFailingServiceIsLoggedAndTheOthersAreStillSet) {
    _fake.setServices({unset(QStringLiteral("Rejecting")), unset(QStringLiteral("Stuck")),
                       unset(QStringLiteral("Fine"))});
    // A command the tool refuses ends its service just as one that does not finish.
    _fake.addRule(QStringLiteral("-setwebproxystate"), QStringLiteral("fail"),
                  QStringLiteral("Rejecting"));
    _fake.addRule(QStringLiteral("-setsecurewebproxy"), QStringLiteral("hang"),
                  QStringLiteral("Stuck"));
    SystemProxyService service(_fake.tool(2s));

    test::runTask(service.applySystemProxy(7890));

    // Writing the server turned the proxy on, as the system's tool does.
    FakeService rejecting = unset(QStringLiteral("Rejecting"));
    rejecting.web = on(QStringLiteral("127.0.0.1"), 7890);
    FakeService stuck = unset(QStringLiteral("Stuck"));
    stuck.web = on(QStringLiteral("127.0.0.1"), 7890);
    EXPECT_EQ(
        _fake.services(),
        std::vector<FakeService>({rejecting, stuck, applied(unset(QStringLiteral("Fine")), 7890)}));
    EXPECT_EQ(
        proxyLog(),
        QStringList({QStringLiteral("INFO [PROXY] Applying system proxy: 127.0.0.1:7890"),
                     QStringLiteral("ERROR [PROXY] Failed to apply proxy on service Rejecting: ") +
                         _fake.toolPath() +
                         QStringLiteral(" \"-setwebproxystate\" \"Rejecting\" \"on\" was refused "
                                        "(exit status 1): fake networksetup: -setwebproxystate "
                                        "failed as told"),
                     QStringLiteral("ERROR [PROXY] Failed to apply proxy on service Stuck: ") +
                         _fake.toolPath() +
                         QStringLiteral(" \"-setsecurewebproxy\" \"Stuck\" \"127.0.0.1\" "
                                        "\"7890\" did not finish within 2000 ms and was "
                                        "stopped"),
                     QStringLiteral("ERROR [PROXY] System proxy applied only in part: not set on "
                                    "Rejecting, Stuck")}));
    // One toast for the apply, however many services it missed.
    EXPECT_EQ(_toasts, QStringList(kNotSet));
}

TEST_F(SystemProxyServiceTest, NothingIsSetWhereTheSettingsCannotBeRead) {
    using Breakage = std::function<void(test::FakeNetworksetup&)>;
    struct Case {
        const char* what;
        Breakage breakIt;
        // A tool that cannot even list the services fails the apply; a service it cannot
        // read is only not set.
        bool fails;
    };
    const std::vector<Case> cases = {
        {"tool missing", [](test::FakeNetworksetup& fake) { fake.removeTool(); }, true},
        {"read hangs",
         [](test::FakeNetworksetup& fake) {
             fake.addRule(QStringLiteral("-getsocksfirewallproxy"), QStringLiteral("hang"));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeNetworksetup fake;
        fake.setServices({unset(QStringLiteral("Wi-Fi"))});
        c.breakIt(fake);
        SystemProxyService service(fake.tool(2s));

        _toasts.clear();
        if (c.fails) {
            EXPECT_THROW(test::runTask(service.applySystemProxy(7890)), NetworksetupError);
        } else {
            test::runTask(service.applySystemProxy(7890));
            EXPECT_EQ(proxyLog().last(), QStringLiteral("ERROR [PROXY] System proxy applied only "
                                                        "in part: not set on Wi-Fi"));
        }
        test::runTask(service.restoreSystemProxy());

        EXPECT_TRUE(fake.setCalls().isEmpty());
        EXPECT_EQ(_toasts, QStringList(kNotSet));
    }
}

TEST_F(SystemProxyServiceTest, AServiceThatCannotBeRestoredIsKeptForTheNextRestore) {
    const std::vector<FakeService> before = {
        withWeb(configured(QStringLiteral("First")), on(QStringLiteral("proxy.corp"), 8080)),
        withAutoProxy(configured(QStringLiteral("Second")), kPac),
        withSocks(configured(QStringLiteral("Third")), on(QStringLiteral("socks.corp"), 1080))};
    const QStringList hangingCommand = {QStringLiteral("-setautoproxystate"),
                                        QStringLiteral("Second"), QStringLiteral("on")};
    using Step = std::function<void(test::FakeNetworksetup&)>;
    struct Case {
        const char* what;
        Step breakIt;
        Step mendIt;
        QString error;
        QStringList left;
        bool hangs = false;
    };
    const std::vector<Case> cases = {
        {"a command hangs",
         [&](test::FakeNetworksetup& fake) {
             fake.addRule(hangingCommand[0], QStringLiteral("hang"), hangingCommand[1]);
         },
         [](test::FakeNetworksetup& fake) { fake.clearRules(); },
         QStringLiteral("did not finish within 2000 ms and was stopped"),
         {QStringLiteral("Second")},
         true},
        {"a command is refused",
         [](test::FakeNetworksetup& fake) {
             fake.addRule(QStringLiteral("-setsocksfirewallproxy"), QStringLiteral("error"),
                          QStringLiteral("Third"));
         },
         [](test::FakeNetworksetup& fake) { fake.clearRules(); },
         QStringLiteral("was refused (exit status 0): ** Error: "),
         {QStringLiteral("Third")}},
        {"the tool is missing",
         [](test::FakeNetworksetup& fake) { fake.removeTool(); },
         [](test::FakeNetworksetup& fake) { fake.installTool(); },
         QStringLiteral("could not start "),
         {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeNetworksetup fake;
        fake.setServices(before);
        SystemProxyService service(fake.tool(2s));
        test::runTask(service.applySystemProxy(7890));
        ASSERT_EQ(keptServices(), QStringList({QStringLiteral("First"), QStringLiteral("Second"),
                                               QStringLiteral("Third")}));
        const QStringList logBefore = proxyLog();
        _toasts.clear();
        c.breakIt(fake);

        test::runTask(service.restoreSystemProxy());
        EXPECT_EQ(_toasts, QStringList(kNotRestored));

        const std::vector<FakeService> after = fake.services();
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i] == before[i], !c.left.contains(before[i].name))
                << before[i].name.toStdString();
        }
        const QStringList logged = proxyLog().mid(logBefore.size());
        ASSERT_EQ(logged.size(), c.left.size() + 1) << logged.join(u'\n').toStdString();
        EXPECT_EQ(logged[0], QStringLiteral("INFO [PROXY] Restoring system proxy"));
        for (qsizetype i = 0; i < c.left.size(); ++i) {
            const QString line = logged[i + 1];
            EXPECT_TRUE(line.startsWith(QStringLiteral("ERROR [PROXY] Failed to restore proxy on "
                                                       "service ") +
                                        c.left[i] + QStringLiteral(": ")))
                << line.toStdString();
            EXPECT_TRUE(line.contains(c.error)) << line.toStdString();
        }
        if (c.hangs) {
            const qint64 pid = fake.lastPidOf(hangingCommand);
            ASSERT_GT(pid, 0);
            EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
            EXPECT_EQ(errno, ESRCH);
        }
        // What was not restored survives, for the next restore and for a start after a crash.
        EXPECT_EQ(keptServices(), c.left);

        c.mendIt(fake);
        test::runTask(service.restoreSystemProxy());

        EXPECT_EQ(fake.services(), before);
        EXPECT_EQ(keptServices(), std::nullopt);
        EXPECT_EQ(_toasts, QStringList(kNotRestored));
        fake.clearCalls();
        test::runTask(service.restoreSystemProxy());
        EXPECT_TRUE(fake.calls().isEmpty());
    }
}

// A run that ends while the proxy is applied (a crash) leaves its saved settings behind. They
// stay applied only while the daemon still runs that run's core (its stop at start-up failed)
// and the port answers: start-up has stopped the core an earlier run left, so anything else
// there is another program, or another user's or another copy's core, which would get the
// user's traffic.
TEST_F(SystemProxyServiceTest, SettingsLeftAppliedByARunThatEndedArePutBackAtTheNextStart) {
    const std::vector<FakeService> before = {
        withWeb(configured(QStringLiteral("Wi-Fi")), on(QStringLiteral("proxy.corp"), 8080)),
        withAutoProxy(configured(QStringLiteral("Ethernet")), kPac)};
    const QString uid = QString::number(::getuid());
    const QString itsCore =
        QStringLiteral(R"({"ok":true,"data":{"running":true,"status":"running","run":"r1","uid":)") +
        uid + QStringLiteral("}}");
    struct Case {
        const char* name;
        bool portAnswers;
        std::optional<QString> daemonSays;  // none: no daemon
        bool kept;
    };
    const Case cases[] = {
        {"no core answers", false, std::nullopt, false},
        {"another program took the port, no daemon", true, std::nullopt, false},
        {"another program took the port, the daemon runs no core", true,
         QStringLiteral(R"({"ok":true,"data":{"running":false,"status":"stopped"}})"), false},
        {"the daemon runs its core and nothing answers", false, itsCore, false},
        {"the daemon runs another copy's core there", true,
         QStringLiteral(R"({"ok":true,"data":{"running":true,"status":"running","run":"r2","uid":)") +
             uid + QStringLiteral("}}"),
         false},
        {"the daemon runs another user's core there", true,
         QStringLiteral(
             R"({"ok":true,"data":{"running":true,"status":"running","run":"r1","uid":61007}})"),
         false},
        {"the daemon's core still answers", true, itsCore, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeNetworksetup fake;
        fake.setServices(before);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("preferences.ini"));
        QTcpServer core;
        ASSERT_TRUE(core.listen(QHostAddress::LocalHost));
        const int port = c.portAnswers ? core.serverPort() : test::freeLoopbackPort();
        if (!c.portAnswers) {
            core.close();
        }
        test::ScriptedHelper daemon(
            {.writes = {test::ScriptedHelper::line(c.daemonSays.value_or(QString()).toUtf8())}});
        if (c.daemonSays) {
            ASSERT_TRUE(daemon.listen());
        }
        test::useHelperAt(daemon.socketPath());

        PreferencesStore::setInstance(std::make_unique<QSettingsPreferencesStore>(file));
        // The run the crashed app had started in the daemon.
        PreferencesStore::instance().setString(DaemonRunRecord::kKey, QStringLiteral("r1"));
        {
            SystemProxyService crashed(fake.tool());
            test::runTask(crashed.applySystemProxy(port));
        }
        // What the disk holds at the crash; the store's own end would write it again.
        const QByteArray onDisk = test::readFile(file);
        PreferencesStore::setInstance(nullptr);
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
        written.write(onDisk);
        written.close();
        PreferencesStore::setInstance(std::make_unique<QSettingsPreferencesStore>(file));
        const std::vector<FakeService> pointedAtTheCore = {applied(before[0], port),
                                                           applied(before[1], port)};
        ASSERT_EQ(fake.services(), pointedAtTheCore);

        const qsizetype logBefore = proxyLog().size();
        SystemProxyService next(fake.tool());
        test::runTask(next.restoreLeftoverSystemProxy());
        const QStringList logged = proxyLog().mid(logBefore);

        if (!c.kept) {
            EXPECT_EQ(fake.services(), before);
            EXPECT_EQ(keptServices(), std::nullopt);
            EXPECT_EQ(logged,
                      QStringList({QStringLiteral("INFO [PROXY] An earlier run left the system "
                                                  "proxy applied"),
                                   QStringLiteral("INFO [PROXY] Restoring system proxy")}));
            continue;
        }
        EXPECT_EQ(fake.services(), pointedAtTheCore);
        EXPECT_EQ(logged,
                  QStringList(QStringLiteral("INFO [PROXY] Keeping the system proxy that an "
                                             "earlier run left applied: the daemon's core still "
                                             "answers at 127.0.0.1:%1")
                                  .arg(port)));
        // An apply then reads the core's address, yet the restore after it puts back what
        // was there before the crashed run.
        test::runTask(next.applySystemProxy(port));
        EXPECT_EQ(keptServices(),
                  QStringList({QStringLiteral("Wi-Fi"), QStringLiteral("Ethernet")}));
        test::runTask(next.restoreSystemProxy());
        EXPECT_EQ(fake.services(), before);
        EXPECT_EQ(keptServices(), std::nullopt);
    }
}

TEST_F(SystemProxyServiceTest, KeptSettingsThatCannotBeReadAreLoggedAndDropped) {
    _fake.setServices({unset(QStringLiteral("Wi-Fi"))});
    PreferencesStore::instance().setString(SystemProxyService::kSavedKey,
                                           QStringLiteral(R"({"port":7890,"services":[{}]})"));
    SystemProxyService service(_fake.tool());

    test::runTask(service.restoreLeftoverSystemProxy());

    const QStringList logged = proxyLog();
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral(
        "ERROR [PROXY] Failed to read the kept system proxy settings; they are dropped: ")))
        << logged[0].toStdString();
    EXPECT_FALSE(PreferencesStore::instance().getString(SystemProxyService::kSavedKey));
    EXPECT_TRUE(_fake.calls().isEmpty());
}

TEST_F(SystemProxyServiceTest, RestoreWithoutSavedSettingsSwitchesEveryEnabledServiceOff) {
    const FakeService disabled = {.name = QStringLiteral("Bluetooth PAN"),
                                  .enabled = false,
                                  .autoProxyEnabled = true,
                                  .autoProxyUrl = kPac};
    _fake.setServices(
        {withWeb(unset(QStringLiteral("Wi-Fi")), on(QStringLiteral("proxy.corp"), 8080)),
         withAutoProxy(unset(QStringLiteral("Ethernet")), kPac), disabled});
    SystemProxyService service(_fake.tool());
    test::runTask(service.applySystemProxy(7890));
    service.forgetBackupForTesting();
    _fake.clearCalls();

    test::runTask(service.restoreSystemProxy());

    QList<QStringList> expectedCalls;
    for (const QString& name : {QStringLiteral("Wi-Fi"), QStringLiteral("Ethernet")}) {
        for (const char* verb : {"-setautoproxystate", "-setwebproxystate",
                                 "-setsecurewebproxystate", "-setsocksfirewallproxystate"}) {
            expectedCalls.append({QString::fromLatin1(verb), name, QStringLiteral("off")});
        }
    }
    EXPECT_EQ(_fake.setCalls(), expectedCalls);
    EXPECT_EQ(_fake.service(QStringLiteral("Bluetooth PAN")), disabled);
    EXPECT_EQ(proxyLog().last(), QStringLiteral("INFO [PROXY] Restoring system proxy"));
}

// A call asked for while another is still running waits for it, whichever comes first.
TEST_F(SystemProxyServiceTest, RestoreAskedDuringAnApplyRunsAfterIt) {
    const std::vector<FakeService> before = namesAndSettings();
    _fake.setServices(before);
    const QStringList lastApplyCommand = {QStringLiteral("-setsocksfirewallproxystate"),
                                          QStringLiteral("USB 10/100 LAN 'Hub'"),
                                          QStringLiteral("on")};
    _fake.addRule(lastApplyCommand[0], QStringLiteral("gate"), lastApplyCommand[1],
                  QStringLiteral("apply-may-end"));
    SystemProxyService service(_fake.tool(30s));

    QCoro::Task<> apply = service.applySystemProxy(7890);
    ASSERT_TRUE(test::waitUntil([&] { return _fake.calls().contains(lastApplyCommand); }, 60s));
    QCoro::Task<> restore = service.restoreSystemProxy();
    _fake.openGate(QStringLiteral("apply-may-end"));
    test::runTask(std::move(apply));
    test::runTask(std::move(restore));

    EXPECT_EQ(_fake.services(), before);
}

TEST_F(SystemProxyServiceTest, ApplyAskedDuringARestoreRunsAfterIt) {
    const std::vector<FakeService> before = {
        withWeb(configured(QStringLiteral("Wi-Fi")), on(QStringLiteral("proxy.corp"), 8080)),
        withAutoProxy(configured(QStringLiteral("Ethernet")), kPac)};
    _fake.setServices(before);
    SystemProxyService service(_fake.tool(30s));
    test::runTask(service.applySystemProxy(7890));
    const QStringList firstRestoreCommand = {QStringLiteral("-setautoproxystate"),
                                             QStringLiteral("Wi-Fi"), QStringLiteral("off")};
    _fake.addRule(firstRestoreCommand[0], QStringLiteral("gate"), firstRestoreCommand[1],
                  QStringLiteral("restore-may-end"));
    _fake.clearCalls();

    QCoro::Task<> restore = service.restoreSystemProxy();
    ASSERT_TRUE(test::waitUntil([&] { return _fake.calls().contains(firstRestoreCommand); }, 60s));
    QCoro::Task<> apply = service.applySystemProxy(7891);
    _fake.openGate(QStringLiteral("restore-may-end"));
    test::runTask(std::move(restore));
    test::runTask(std::move(apply));

    EXPECT_EQ(_fake.services(),
              std::vector<FakeService>({applied(before[0], 7891), applied(before[1], 7891)}));
    // The second apply read the settings the restore had put back.
    test::runTask(service.restoreSystemProxy());
    EXPECT_EQ(_fake.services(), before);
}

// The stop and the disconnected status after it both ask for a restore: the second, asked while
// the first runs, shares it instead of trying again at once what the tool refused. A restore
// asked after an apply that was asked meanwhile still runs, after that apply.
TEST_F(SystemProxyServiceTest, ARestoreAskedWhileAnotherRunsSharesIt) {
    const std::vector<FakeService> before = {
        withWeb(configured(QStringLiteral("Wi-Fi")), on(QStringLiteral("proxy.corp"), 8080)),
        configured(QStringLiteral("Ethernet"))};
    const QStringList refused = {QStringLiteral("-setwebproxy"), QStringLiteral("Wi-Fi"),
                                 QStringLiteral("proxy.corp"), QStringLiteral("8080")};
    const QStringList firstRestoreCommand = {QStringLiteral("-setautoproxystate"),
                                             QStringLiteral("Wi-Fi"), QStringLiteral("off")};
    for (const bool applyBetween : {false, true}) {
        SCOPED_TRACE(applyBetween ? "an apply asked between" : "two restores");
        test::FakeNetworksetup fake;
        fake.setServices(before);
        SystemProxyService service(fake.tool(30s));
        test::runTask(service.applySystemProxy(7890));
        fake.addRule(refused[0], QStringLiteral("fail"), refused[1]);
        fake.addRule(firstRestoreCommand[0], QStringLiteral("gate"), firstRestoreCommand[1],
                     QStringLiteral("restore-may-end"));
        fake.clearCalls();
        const qsizetype logBefore = proxyLog().size();

        QCoro::Task<> first = service.restoreSystemProxy();
        ASSERT_TRUE(
            test::waitUntil([&] { return fake.calls().contains(firstRestoreCommand); }, 60s));
        std::optional<QCoro::Task<>> apply;
        if (applyBetween) {
            apply = service.applySystemProxy(7890);
        }
        QCoro::Task<> second = service.restoreSystemProxy();
        fake.openGate(QStringLiteral("restore-may-end"));
        test::runTask(std::move(first));
        if (apply) {
            test::runTask(std::move(*apply));
        }
        test::runTask(std::move(second));

        EXPECT_EQ(fake.calls().count(refused), applyBetween ? 2 : 1);
        EXPECT_EQ(
            proxyLog().mid(logBefore).count(QStringLiteral("INFO [PROXY] Restoring system proxy")),
            applyBetween ? 2 : 1);
        EXPECT_EQ(fake.services()[1], before[1]);
        EXPECT_EQ(keptServices(), QStringList(QStringLiteral("Wi-Fi")));

        // The next restore, once the tool takes it, puts the rest back.
        fake.clearRules();
        test::runTask(service.restoreSystemProxy());
        EXPECT_EQ(fake.services(), before);
        EXPECT_EQ(keptServices(), std::nullopt);
    }
}

// One run of the tool that goes wrong: its verb, and whether the tool refuses it ("fail") or
// never finishes ("hang").
struct ToolFault {
    const char* verb;
    const char* action;
};

void PrintTo(const ToolFault& fault, std::ostream* out) {
    *out << fault.verb << ' ' << fault.action;
}

std::string faultName(const ::testing::TestParamInfo<ToolFault>& info) {
    std::string name;
    for (const char* c = info.param.verb; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += *c;
        }
    }
    return name + '_' + info.param.action;
}

std::vector<ToolFault> faultsOf(std::initializer_list<const char*> verbs) {
    std::vector<ToolFault> faults;
    for (const char* verb : verbs) {
        for (const char* action : {"fail", "hang"}) {
            faults.push_back({verb, action});
        }
    }
    return faults;
}

// Two services whose every setting a restore can give back exactly.
std::vector<FakeService> corporateServices() {
    return {
        withAutoProxy(
            withWeb(configured(QStringLiteral("Wi-Fi")), on(QStringLiteral("proxy.corp"), 8080)),
            kPac),
        withWeb(configured(QStringLiteral("Ethernet")), on(QStringLiteral("proxy.corp"), 8080))};
}

// The commands of one service's apply, in their order.
QList<QStringList> applyCommands(const QString& service, const QString& port) {
    const QString loopback = QStringLiteral("127.0.0.1");
    const QString on = QStringLiteral("on");
    return {{QStringLiteral("-setautoproxystate"), service, QStringLiteral("off")},
            {QStringLiteral("-setwebproxy"), service, loopback, port},
            {QStringLiteral("-setwebproxystate"), service, on},
            {QStringLiteral("-setsecurewebproxy"), service, loopback, port},
            {QStringLiteral("-setsecurewebproxystate"), service, on},
            {QStringLiteral("-setsocksfirewallproxy"), service, loopback, port},
            {QStringLiteral("-setsocksfirewallproxystate"), service, on}};
}

// The calls of `calls` up to and including the first one of `verb`.
QList<QStringList> upToVerb(const QList<QStringList>& calls, const QString& verb) {
    QList<QStringList> prefix;
    for (const QStringList& call : calls) {
        prefix.append(call);
        if (call.value(0) == verb) {
            break;
        }
    }
    return prefix;
}

class SystemProxyApplyFaultTest : public SystemProxyServiceTest,
                                  public ::testing::WithParamInterface<ToolFault> {};

TEST_P(SystemProxyApplyFaultTest, IsAFailureOfTheApply) {
    const QString verb = QString::fromLatin1(GetParam().verb);
    const bool sets = verb.startsWith(QStringLiteral("-set"));
    const bool lists = verb == QStringLiteral("-listallnetworkservices");
    const std::vector<FakeService> before = corporateServices();
    _fake.setServices(before);
    // A command or a read fails for Ethernet only.
    _fake.addRule(verb, QString::fromLatin1(GetParam().action),
                  lists ? QString() : QStringLiteral("Ethernet"));
    SystemProxyService service(_fake.tool(2s));

    if (verb == QStringLiteral("-getautoproxystate")) {
        // The URL read reports the flag as well, so the apply goes on without this read.
        test::runTask(service.applySystemProxy(7890));
        EXPECT_EQ(_fake.services(),
                  std::vector<FakeService>({applied(before[0], 7890), applied(before[1], 7890)}));
        EXPECT_EQ(proxyLog().last(),
                  QStringLiteral("INFO [PROXY] System proxy applied successfully"));
        EXPECT_TRUE(_toasts.isEmpty());
    } else if (lists) {
        EXPECT_THROW(test::runTask(service.applySystemProxy(7890)), NetworksetupError);
        EXPECT_TRUE(_fake.setCalls().isEmpty());
        EXPECT_EQ(_toasts, QStringList(kNotSet));
    } else if (!sets) {
        // Ethernet's settings could not be saved, so it is left as it is; Wi-Fi is set.
        test::runTask(service.applySystemProxy(7890));
        EXPECT_EQ(_fake.services(), std::vector<FakeService>({applied(before[0], 7890), before[1]}));
        const QStringList logged = proxyLog();
        ASSERT_EQ(logged.size(), 3) << logged.join(u'\n').toStdString();
        EXPECT_TRUE(logged[0].startsWith(
            QStringLiteral("ERROR [PROXY] Failed to read proxy on service Ethernet: ")))
            << logged[0].toStdString();
        EXPECT_EQ(logged[2], QStringLiteral("ERROR [PROXY] System proxy applied only in part: not "
                                            "set on Ethernet"));
        EXPECT_EQ(_toasts, QStringList(kNotSet));
    } else {
        test::runTask(service.applySystemProxy(7890));
        EXPECT_EQ(_fake.service(QStringLiteral("Wi-Fi")), applied(before[0], 7890));
        // Ethernet's commands stop at the one that failed.
        EXPECT_EQ(
            _fake.setCalls().mid(7),
            upToVerb(applyCommands(QStringLiteral("Ethernet"), QStringLiteral("7890")), verb));
        const QStringList logged = proxyLog();
        ASSERT_EQ(logged.size(), 3) << logged.join(u'\n').toStdString();
        EXPECT_TRUE(logged[1].startsWith(
            QStringLiteral("ERROR [PROXY] Failed to apply proxy on service Ethernet: ")))
            << logged[1].toStdString();
        EXPECT_EQ(logged[2], QStringLiteral("ERROR [PROXY] System proxy applied only in part: not "
                                            "set on Ethernet"));
        EXPECT_EQ(_toasts, QStringList(kNotSet));
    }

    // Whatever the apply did, the restore after it leaves everything as it was.
    _fake.clearRules();
    test::runTask(service.restoreSystemProxy());
    EXPECT_EQ(_fake.services(), before);
    EXPECT_EQ(keptServices(), std::nullopt);
    EXPECT_FALSE(_toasts.contains(kNotRestored));
}

INSTANTIATE_TEST_SUITE_P(EveryVerb, SystemProxyApplyFaultTest,
                         ::testing::ValuesIn(faultsOf(
                             {"-listallnetworkservices", "-getwebproxy", "-getsecurewebproxy",
                              "-getsocksfirewallproxy", "-getautoproxyurl", "-getautoproxystate",
                              "-setautoproxystate", "-setwebproxy", "-setwebproxystate",
                              "-setsecurewebproxy", "-setsecurewebproxystate",
                              "-setsocksfirewallproxy", "-setsocksfirewallproxystate"})),
                         faultName);

class SystemProxyRestoreFaultTest : public SystemProxyServiceTest,
                                    public ::testing::WithParamInterface<ToolFault> {};

TEST_P(SystemProxyRestoreFaultTest, KeepsTheServiceForTheNextRestore) {
    const QString verb = QString::fromLatin1(GetParam().verb);
    const std::vector<FakeService> before = corporateServices();
    _fake.setServices(before);
    SystemProxyService service(_fake.tool(2s));
    test::runTask(service.applySystemProxy(7890));
    _fake.addRule(verb, QString::fromLatin1(GetParam().action), QStringLiteral("Wi-Fi"));
    _fake.clearCalls();

    test::runTask(service.restoreSystemProxy());

    EXPECT_EQ(_fake.service(QStringLiteral("Ethernet")), before[1]);
    const FakeService wifi = _fake.service(QStringLiteral("Wi-Fi"));
    const QList<QStringList> wifiCalls = callsFor(QStringLiteral("Wi-Fi"));
    ASSERT_FALSE(wifiCalls.isEmpty());
    if (QLatin1String(GetParam().action) == QLatin1String("hang")) {
        // A tool that hangs ends Wi-Fi's write-back at that command.
        EXPECT_NE(wifi, before[0]);
        EXPECT_EQ(wifiCalls.last().value(0), verb);
    } else {
        // A refusal costs the proxy it names only: every other one of Wi-Fi's is back.
        const auto names = [&verb](const char* kind) { return verb.startsWith(QLatin1String(kind)); };
        if (!names("-setautoproxy")) {
            EXPECT_EQ(wifi.autoProxyEnabled, before[0].autoProxyEnabled);
            EXPECT_EQ(wifi.autoProxyUrl, before[0].autoProxyUrl);
        }
        const std::pair<const char*, FakeProxy FakeService::*> kinds[] = {
            {"-setwebproxy", &FakeService::web},
            {"-setsecurewebproxy", &FakeService::secureWeb},
            {"-setsocksfirewallproxy", &FakeService::socks}};
        for (const auto& [kind, proxy] : kinds) {
            SCOPED_TRACE(kind);
            if (!names(kind)) {
                EXPECT_EQ(wifi.*proxy, before[0].*proxy);
            } else if (!verb.endsWith(QLatin1String("state"))) {
                // Its server is still the core's: switched on, it would lead nowhere.
                EXPECT_FALSE((wifi.*proxy).enabled);
            }
        }
    }
    EXPECT_EQ(keptServices(), QStringList(QStringLiteral("Wi-Fi")));
    EXPECT_TRUE(proxyLog().last().startsWith(
        QStringLiteral("ERROR [PROXY] Failed to restore proxy on service Wi-Fi: ")))
        << proxyLog().last().toStdString();
    EXPECT_EQ(_toasts, QStringList(kNotRestored));

    _fake.clearRules();
    test::runTask(service.restoreSystemProxy());
    EXPECT_EQ(_fake.services(), before);
    EXPECT_EQ(keptServices(), std::nullopt);
    EXPECT_EQ(_toasts, QStringList(kNotRestored));
}

INSTANTIATE_TEST_SUITE_P(EveryVerb, SystemProxyRestoreFaultTest,
                         ::testing::ValuesIn(faultsOf(
                             {"-setautoproxyurl", "-setautoproxystate", "-setwebproxy",
                              "-setwebproxystate", "-setsecurewebproxy", "-setsecurewebproxystate",
                              "-setsocksfirewallproxy", "-setsocksfirewallproxystate"})),
                         faultName);

// A standard user's Mac refuses every change: nothing was changed, so nothing is owed, and the
// disconnect has nothing to put back, to tell of, to try again or to keep for the next start.
TEST_F(SystemProxyServiceTest, AServiceWhoseFirstChangeIsRefusedIsOwedNothing) {
    using Kind = test::ManualTimers::Kind;
    const std::vector<FakeService> before = corporateServices();
    struct Case {
        const char* what;
        std::function<void(test::FakeNetworksetup&)> refuse;
        QStringList untouched;
    };
    const std::vector<Case> cases = {
        {"a standard user", [](test::FakeNetworksetup& fake) { fake.setStandardUser(true); },
         {QStringLiteral("Wi-Fi"), QStringLiteral("Ethernet")}},
        {"one service's first command refused",
         [](test::FakeNetworksetup& fake) {
             fake.addRule(QStringLiteral("-setautoproxystate"), QStringLiteral("error"),
                          QStringLiteral("Ethernet"));
         },
         {QStringLiteral("Ethernet")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto timers = std::make_shared<test::ManualTimers>();
        test::FakeNetworksetup fake;
        fake.setServices(before);
        c.refuse(fake);
        SystemProxyService service(fake.tool(), timers);
        _toasts.clear();
        const qsizetype logBefore = proxyLog().size();

        test::runTask(service.applySystemProxy(20080));

        EXPECT_EQ(proxyLog().last(),
                  QStringLiteral("ERROR [PROXY] System proxy applied only in part: not set on ") +
                      c.untouched.join(QStringLiteral(", ")));
        EXPECT_EQ(_toasts, QStringList(kNotSet));
        const QStringList owed =
            c.untouched.size() == 2 ? QStringList() : QStringList(QStringLiteral("Wi-Fi"));
        EXPECT_EQ(keptServices(), owed.isEmpty() ? std::nullopt : std::optional(owed));

        fake.clearCalls();
        test::runTask(service.restoreSystemProxy());

        for (const QString& name : c.untouched) {
            EXPECT_TRUE(callsFor(name).isEmpty()) << name.toStdString();
        }
        EXPECT_EQ(fake.services(), before);
        EXPECT_EQ(_toasts, QStringList(kNotSet));
        EXPECT_EQ(keptServices(), std::nullopt);
        EXPECT_EQ(timers->activeCount(Kind::singleShot), 0);
        EXPECT_FALSE(proxyLog().mid(logBefore).join(u'\n').contains(
            QStringLiteral("Failed to restore proxy on service")));
    }
}

// A change refused after the first has changed the service: it is owed its settings, and a
// restore the tool refuses is told and tried again as for any other.
TEST_F(SystemProxyServiceTest, AStandardUserWhoseRestoreIsRefusedAfterAWorkingApplyIsTold) {
    const std::vector<FakeService> before = corporateServices();
    _fake.setServices(before);
    SystemProxyService service(_fake.tool());
    test::runTask(service.applySystemProxy(20080));
    _fake.setStandardUser(true);

    test::runTask(service.restoreSystemProxy());

    EXPECT_EQ(_toasts, QStringList(kNotRestored));
    EXPECT_EQ(keptServices(), QStringList({QStringLiteral("Wi-Fi"), QStringLiteral("Ethernet")}));
    _fake.setStandardUser(false);
    test::runTask(service.restoreSystemProxy());
    EXPECT_EQ(_fake.services(), before);
    EXPECT_EQ(keptServices(), std::nullopt);
}

// The tool marks a disabled service with a leading asterisk only: a service with one inside its
// name is left alone like a disabled one, but it is no proxy the window may count as set.
TEST_F(SystemProxyServiceTest, AServiceWithAnAsteriskInItsNameCountsAsNotSet) {
    const FakeService office =
        withWeb(configured(QStringLiteral("Office*LAN")), on(QStringLiteral("proxy.corp"), 8080));
    const FakeService wifi = configured(QStringLiteral("Wi-Fi"));
    _fake.setServices({wifi, office});
    SystemProxyService service(_fake.tool());

    test::runTask(service.applySystemProxy(20080));

    EXPECT_EQ(_fake.services(), std::vector<FakeService>({applied(wifi, 20080), office}));
    EXPECT_TRUE(callsFor(QStringLiteral("Office*LAN")).isEmpty());
    const QStringList logged = proxyLog();
    EXPECT_TRUE(logged.contains(QStringLiteral(
        "ERROR [PROXY] Not setting proxy on service Office*LAN: its name holds an asterisk, "
        "which the settings tool's listing marks disabled services with")))
        << logged.join(u'\n').toStdString();
    EXPECT_EQ(logged.last(), QStringLiteral("ERROR [PROXY] System proxy applied only in part: not "
                                            "set on Office*LAN"));
    EXPECT_EQ(_toasts, QStringList(kNotSet));

    test::runTask(service.restoreSystemProxy());
    EXPECT_EQ(_fake.services(), std::vector<FakeService>({wifi, office}));
    EXPECT_EQ(_toasts, QStringList(kNotSet));
}

// Writing back the server of a proxy the user had switched off turns it on (the tool does so),
// and the "off" after it may be refused: the user's proxy is then on until the retry, which
// switches it off again.
TEST_F(SystemProxyServiceTest, ARefusedOffAfterAServerWriteIsPutRightByTheRetry) {
    using Kind = test::ManualTimers::Kind;
    const auto timers = std::make_shared<test::ManualTimers>();
    const std::vector<FakeService> before = {configured(QStringLiteral("Wi-Fi"))};
    _fake.setServices(before);
    SystemProxyService service(_fake.tool(), timers);
    test::runTask(service.applySystemProxy(20080));
    const QStringList refusedOff = {QStringLiteral("-setsecurewebproxystate"),
                                    QStringLiteral("Wi-Fi"), QStringLiteral("off")};
    _fake.addRule(refusedOff[0], QStringLiteral("fail"), refusedOff[1]);

    test::runTask(service.restoreSystemProxy());

    EXPECT_TRUE(_fake.calls().contains(refusedOff));
    EXPECT_EQ(_fake.service(QStringLiteral("Wi-Fi")).secureWeb, on(QStringLiteral("old.proxy"), 3129));
    EXPECT_EQ(keptServices(), QStringList(QStringLiteral("Wi-Fi")));
    EXPECT_EQ(_toasts, QStringList(kNotRestored));

    _fake.clearRules();
    ASSERT_TRUE(timers->fire(Kind::singleShot));
    test::runTask(service.restoreSystemProxy());
    EXPECT_EQ(_fake.services(), before);
    EXPECT_EQ(keptServices(), std::nullopt);
}

// An apply refused on one service, then a restore refused on another, then the tool works
// again: the user's own settings come back all the same, and each trouble is told once.
TEST_F(SystemProxyServiceTest, RefusedCallsNeverCostTheUsersOwnSettings) {
    const std::vector<FakeService> before = corporateServices();
    _fake.setServices(before);
    SystemProxyService service(_fake.tool());

    _fake.addRule(QStringLiteral("-setwebproxy"), QStringLiteral("fail"),
                  QStringLiteral("Ethernet"));
    test::runTask(service.applySystemProxy(20080));
    // Ethernet's web traffic still goes to the corporate proxy, and nobody says otherwise.
    EXPECT_EQ(_fake.service(QStringLiteral("Ethernet")).web, before[1].web);
    EXPECT_FALSE(
        proxyLog().contains(QStringLiteral("INFO [PROXY] System proxy applied "
                                           "successfully")));
    EXPECT_EQ(_toasts, QStringList(kNotSet));

    _fake.clearRules();
    _fake.addRule(QStringLiteral("-setwebproxy"), QStringLiteral("fail"), QStringLiteral("Wi-Fi"));
    // The stop and the status after it both ask for a restore.
    test::runTask(service.restoreSystemProxy());
    test::runTask(service.restoreSystemProxy());
    // Wi-Fi's web proxy still names the core's port, switched off so that it leads nowhere.
    EXPECT_EQ(_fake.service(QStringLiteral("Wi-Fi")).web, off(QStringLiteral("127.0.0.1"), 20080));
    EXPECT_EQ(_fake.service(QStringLiteral("Ethernet")), before[1]);
    EXPECT_EQ(keptServices(), QStringList(QStringLiteral("Wi-Fi")));
    EXPECT_EQ(_toasts, QStringList({kNotSet, kNotRestored}));

    // The next connect reads Wi-Fi at the dead port, yet keeps what it had before.
    _fake.clearRules();
    test::runTask(service.applySystemProxy(20080));
    EXPECT_EQ(proxyLog().last(), QStringLiteral("INFO [PROXY] System proxy applied successfully"));
    test::runTask(service.restoreSystemProxy());
    EXPECT_EQ(_fake.services(), before);
    EXPECT_EQ(_fake.service(QStringLiteral("Wi-Fi")).web, on(QStringLiteral("proxy.corp"), 8080));
    EXPECT_EQ(keptServices(), std::nullopt);
    EXPECT_EQ(_toasts, QStringList({kNotSet, kNotRestored}));
}

TEST_F(SystemProxyServiceTest, SettingsLeftUnwrittenAreTriedAgainAndEachDisconnectSaysSo) {
    using Kind = test::ManualTimers::Kind;
    using std::chrono::milliseconds;
    const auto timers = std::make_shared<test::ManualTimers>();
    const std::vector<FakeService> before = corporateServices();
    _fake.setServices(before);
    SystemProxyService service(_fake.tool(2s), timers);
    const auto refuseWifi = [this] {
        _fake.addRule(QStringLiteral("-setwebproxy"), QStringLiteral("fail"),
                      QStringLiteral("Wi-Fi"));
    };
    // Waits for a retry that a timer started: a restore asked meanwhile shares it.
    const auto retry = [&] {
        ASSERT_TRUE(timers->fire(Kind::singleShot));
        test::runTask(service.restoreSystemProxy());
    };

    test::runTask(service.applySystemProxy(7890));
    refuseWifi();
    test::runTask(service.restoreSystemProxy());
    EXPECT_EQ(_toasts, QStringList(kNotRestored));
    EXPECT_EQ(timers->armed(Kind::singleShot),
              std::vector<milliseconds>({SystemProxyService::kFirstRetry}));

    // Still refused: tried again later, twice as late, and quietly.
    retry();
    EXPECT_EQ(keptServices(), QStringList(QStringLiteral("Wi-Fi")));
    EXPECT_EQ(timers->armed(Kind::singleShot).back(), 2 * SystemProxyService::kFirstRetry);
    EXPECT_EQ(_toasts, QStringList(kNotRestored));

    // The tool works again: the next try puts Wi-Fi back, and no other follows.
    _fake.clearRules();
    retry();
    EXPECT_EQ(_fake.services(), before);
    EXPECT_EQ(keptServices(), std::nullopt);
    EXPECT_EQ(timers->activeCount(Kind::singleShot), 0);

    // The disconnect of a later connection that fails the same way says so again.
    test::runTask(service.applySystemProxy(7890));
    refuseWifi();
    test::runTask(service.restoreSystemProxy());
    EXPECT_EQ(_toasts, QStringList({kNotRestored, kNotRestored}));
    EXPECT_EQ(timers->armed(Kind::singleShot).back(), SystemProxyService::kFirstRetry);
}

// A retry that falls due while the next connect's apply is under way gets its turn after that
// apply. By then the services point at the new core: writing them back would take the system
// proxy from under a live connection, which the window still shows as connected. What the
// retry had to write back, the apply keeps for the disconnect.
TEST_F(SystemProxyServiceTest, ARetryDueDuringAnApplyLeavesTheServicesToTheConnection) {
    using Kind = test::ManualTimers::Kind;
    const auto timers = std::make_shared<test::ManualTimers>();
    const std::vector<FakeService> before = corporateServices();
    _fake.setServices(before);
    SystemProxyService service(_fake.tool(30s), timers);
    test::runTask(service.applySystemProxy(7890));
    _fake.addRule(QStringLiteral("-setwebproxy"), QStringLiteral("fail"), QStringLiteral("Wi-Fi"));
    test::runTask(service.restoreSystemProxy());
    ASSERT_EQ(keptServices(), QStringList(QStringLiteral("Wi-Fi")));
    _fake.clearRules();

    const QStringList firstRead = {QStringLiteral("-getwebproxy"), QStringLiteral("Wi-Fi")};
    _fake.addRule(firstRead[0], QStringLiteral("gate"), firstRead[1], QStringLiteral("read"));
    _fake.clearCalls();
    QCoro::Task<> apply = service.applySystemProxy(7891);
    ASSERT_TRUE(test::waitUntil([&] { return _fake.calls().contains(firstRead); }, 60s));
    ASSERT_TRUE(timers->fire(Kind::singleShot));
    _fake.openGate(QStringLiteral("read"));
    test::runTask(std::move(apply));
    // Turns come in the order they are asked for, so this one follows the retry's; at port 0
    // it sets nothing, applied or not.
    test::runTask(service.applySystemProxy(0));

    std::vector<FakeService> connected;
    for (const FakeService& own : before) {
        connected.push_back(applied(own, 7891));
    }
    EXPECT_EQ(_fake.services(), connected);

    test::runTask(service.restoreSystemProxy());
    EXPECT_EQ(_fake.services(), before);
    EXPECT_EQ(keptServices(), std::nullopt);
}

TEST_F(SystemProxyServiceTest, AProxyAlreadyAtTheAppliedAddressIsNotSavedAsTheUsersOwn) {
    // Left by a run whose record is gone; the secure-web proxy is a local one of the user's.
    FakeService leftOver = configured(QStringLiteral("Wi-Fi"));
    leftOver.web = on(QStringLiteral("127.0.0.1"), 7890);
    leftOver.secureWeb = on(QStringLiteral("127.0.0.1"), 8888);
    leftOver.socks = on(QStringLiteral("127.0.0.1"), 7890);
    _fake.setServices({leftOver});
    SystemProxyService service(_fake.tool());

    test::runTask(service.applySystemProxy(7890));
    test::runTask(service.restoreSystemProxy());

    FakeService expected = leftOver;
    expected.web.enabled = false;
    expected.socks.enabled = false;
    EXPECT_EQ(_fake.service(QStringLiteral("Wi-Fi")), expected);
}

}  // namespace
}  // namespace tolvex
