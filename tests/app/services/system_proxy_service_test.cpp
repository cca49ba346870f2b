#include "services/system_proxy_service.h"

#include <functional>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include "support/fake_networksetup.h"
#include "support/logged_test.h"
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

class SystemProxyServiceTest : public test::LoggedTest {
protected:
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

    test::FakeNetworksetup _fake;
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
    EXPECT_EQ(proxyLog(),
              QStringList({QStringLiteral("INFO [PROXY] Applying system proxy: 127.0.0.1:7890"),
                           QStringLiteral("INFO [PROXY] System proxy applied successfully"),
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

TEST_F(SystemProxyServiceTest, ApplyWhileAppliedKeepsTheFirstSavedSettings) {
    const std::vector<FakeService> before = {
        withWeb(configured(QStringLiteral("Wi-Fi")), on(QStringLiteral("proxy.corp"), 8080))};
    _fake.setServices(before);
    SystemProxyService service(_fake.tool());

    test::runTask(service.applySystemProxy(7890));
    _fake.clearCalls();
    test::runTask(service.applySystemProxy(9999));
    EXPECT_TRUE(_fake.calls().isEmpty());

    test::runTask(service.restoreSystemProxy());
    EXPECT_EQ(_fake.services(), before);
}

TEST_F(SystemProxyServiceTest, AFailingServiceIsLoggedAndTheOthersAreStillSet) {
    _fake.setServices({unset(QStringLiteral("Rejecting")), unset(QStringLiteral("Stuck")),
                       unset(QStringLiteral("Fine"))});
    // A command the tool rejects goes unnoticed; one that does not finish ends its service.
    _fake.addRule(QStringLiteral("-setwebproxystate"), QStringLiteral("fail"),
                  QStringLiteral("Rejecting"));
    _fake.addRule(QStringLiteral("-setsecurewebproxy"), QStringLiteral("hang"),
                  QStringLiteral("Stuck"));
    SystemProxyService service(_fake.tool(2s));

    test::runTask(service.applySystemProxy(7890));

    FakeService rejecting = applied(unset(QStringLiteral("Rejecting")), 7890);
    rejecting.web.enabled = false;
    FakeService stuck = unset(QStringLiteral("Stuck"));
    stuck.web = on(QStringLiteral("127.0.0.1"), 7890);
    EXPECT_EQ(
        _fake.services(),
        std::vector<FakeService>({rejecting, stuck, applied(unset(QStringLiteral("Fine")), 7890)}));
    EXPECT_EQ(
        proxyLog(),
        QStringList({QStringLiteral("INFO [PROXY] Applying system proxy: 127.0.0.1:7890"),
                     QStringLiteral("ERROR [PROXY] Failed to apply proxy on service Stuck: ") +
                         _fake.toolPath() +
                         QStringLiteral(" \"-setsecurewebproxy\" \"Stuck\" \"127.0.0.1\" "
                                        "\"7890\" did not finish within 2000 ms and was "
                                        "stopped"),
                     QStringLiteral("INFO [PROXY] System proxy applied successfully")}));
}

TEST_F(SystemProxyServiceTest, ApplyEndsWithTheErrorWhenTheSettingsCannotBeRead) {
    using Breakage = std::function<void(test::FakeNetworksetup&)>;
    const std::vector<std::pair<const char*, Breakage>> cases = {
        {"tool missing", [](test::FakeNetworksetup& fake) { fake.removeTool(); }},
        {"read hangs",
         [](test::FakeNetworksetup& fake) {
             fake.addRule(QStringLiteral("-getsocksfirewallproxy"), QStringLiteral("hang"));
         }},
    };
    for (const auto& [what, breakIt] : cases) {
        SCOPED_TRACE(what);
        test::FakeNetworksetup fake;
        fake.setServices({unset(QStringLiteral("Wi-Fi"))});
        breakIt(fake);
        SystemProxyService service(fake.tool(2s));

        EXPECT_THROW(test::runTask(service.applySystemProxy(7890)), NetworksetupError);
        test::runTask(service.restoreSystemProxy());

        EXPECT_TRUE(fake.setCalls().isEmpty());
        EXPECT_TRUE(proxyLog().isEmpty());
    }
}

TEST_F(SystemProxyServiceTest, RestoreThatCannotFinishIsLoggedAndStillEndsTheApply) {
    const std::vector<FakeService> before = {
        withWeb(configured(QStringLiteral("First")), on(QStringLiteral("proxy.corp"), 8080)),
        withAutoProxy(configured(QStringLiteral("Second")), kPac),
        withSocks(configured(QStringLiteral("Third")), on(QStringLiteral("socks.corp"), 1080))};
    using Breakage = std::function<void(test::FakeNetworksetup&)>;
    struct Case {
        const char* what;
        Breakage breakIt;
        QString error;
        size_t restored;  // how many services, from the first, got their settings back
    };
    const std::vector<Case> cases = {
        {"tool missing", [](test::FakeNetworksetup& fake) { fake.removeTool(); },
         QStringLiteral("could not start "), 0},
        {"command hangs",
         [](test::FakeNetworksetup& fake) {
             fake.addRule(QStringLiteral("-setautoproxystate"), QStringLiteral("hang"),
                          QStringLiteral("Second"));
         },
         QString(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeNetworksetup fake;
        fake.setServices(before);
        SystemProxyService service(fake.tool(2s));
        test::runTask(service.applySystemProxy(7890));
        const QString failure =
            QStringLiteral("ERROR [PROXY] Failed to restore system proxy: ") + c.error;
        const qsizetype failuresBefore = proxyLog().filter(failure).size();
        c.breakIt(fake);

        test::runTask(service.restoreSystemProxy());

        const std::vector<FakeService> after = fake.services();
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i] == before[i], i < c.restored) << before[i].name.toStdString();
        }
        EXPECT_EQ(proxyLog().filter(failure).size(), failuresBefore + 1);
        // The restore still ended the apply: a second one has nothing to do.
        fake.clearCalls();
        test::runTask(service.restoreSystemProxy());
        EXPECT_TRUE(fake.calls().isEmpty());
    }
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

}  // namespace
}  // namespace tolvex
