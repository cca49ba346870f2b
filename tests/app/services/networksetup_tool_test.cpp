#include "services/networksetup_tool.h"

#include <cerrno>
#include <csignal>

#include <gtest/gtest.h>

#include "support/fake_networksetup.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;

TEST(NetworksetupToolTest, PassesEachArgumentUnchangedAndGivesTheOutput) {
    test::FakeNetworksetup fake;
    // Whatever a shell would act on must reach the tool as plain text.
    const QString name = QStringLiteral("Office \"Dock\" $(touch pwned); `id` * 'x'");
    fake.setServices({{.name = name, .web = {true, QStringLiteral("proxy.corp"), 8080, false}}});

    const QString output = test::runTask(fake.tool().run({QStringLiteral("-getwebproxy"), name}));

    EXPECT_EQ(output, QStringLiteral("Enabled: Yes\nServer: proxy.corp\nPort: 8080\n"
                                     "Authenticated Proxy Enabled: 0\n"));
    EXPECT_EQ(fake.calls(), QList<QStringList>({{QStringLiteral("-getwebproxy"), name}}));
}

TEST(NetworksetupToolTest, ToolThatCannotStartIsAnError) {
    test::FakeNetworksetup fake;
    fake.removeTool();
    try {
        test::runTask(fake.tool().run({QStringLiteral("-listallnetworkservices")}));
        FAIL() << "expected NetworksetupError";
    } catch (const NetworksetupError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("could not start ") +
                                                           fake.toolPath()))
            << e.what();
    }
}

TEST(NetworksetupToolTest, OverdueRunIsKilledAndIsAnError) {
    test::FakeNetworksetup fake;
    fake.addRule(QStringLiteral("-setwebproxystate"), QStringLiteral("hang"));

    EXPECT_THROW(test::runTask(fake.tool(2s).run({QStringLiteral("-setwebproxystate"),
                                                  QStringLiteral("Wi-Fi"), QStringLiteral("on")})),
                 NetworksetupError);

    // The run is gone, so it can never finish later and change what came after it.
    ASSERT_GT(fake.lastPid(), 0);
    EXPECT_EQ(::kill(static_cast<pid_t>(fake.lastPid()), 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(NetworksetupToolTest, ListingKeepsEnabledServicesOnly) {
    const QString listing = QStringLiteral(
        "An asterisk (*) denotes that a network service is disabled.\n"
        "Wi-Fi\n"
        "*Bluetooth PAN\n"
        "  Office \"Dock\" Ethernet  \n"
        "\n"
        "It's *Special*\r\n"
        "Thunderbolt Bridge\r\n"
        "   \n");
    EXPECT_EQ(NetworksetupTool::enabledServicesFrom(listing),
              QStringList({QStringLiteral("Wi-Fi"), QStringLiteral("Office \"Dock\" Ethernet"),
                           QStringLiteral("Thunderbolt Bridge")}));
    EXPECT_TRUE(NetworksetupTool::enabledServicesFrom(QString()).isEmpty());
}

}  // namespace
}  // namespace tolvex
