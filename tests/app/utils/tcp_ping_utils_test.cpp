/*
 * Tests TcpPingUtils in three parts. It reads the reply time from one line of ping output and
 * times a TCP connect. It also runs the ping tool from PATH through a FakePing, which covers
 * interrupting or killing the tool and refusing hosts that could become options or forge log
 * lines. SetUp widens all three limits and TearDown resets them, so only the tests about bounds
 * run with short ones.
 */
#include "utils/tcp_ping_utils.h"

#include <cerrno>

#include <signal.h>

#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "stand_in_backend/stand_in_backend.h"
#include "support/fake_ping.h"
#include "support/free_port.h"
#include "support/logged_test.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::runTask;

class TcpPingUtilsTest : public ::testing::Test {
protected:
    // Generous, so that a loaded machine never turns an answer into a time-out; the tests of
    // the bounds set their own.
    void SetUp() override { TcpPingUtils::setLimitsForTesting({30s, 60s, 30s}); }
    // Empty limits put back the defaults, so no test leaks its limits into the next one.
    void TearDown() override { TcpPingUtils::setLimitsForTesting({}); }
};

TEST_F(TcpPingUtilsTest, ReadReplyTime) {
    // The time is cut to whole milliseconds: 12.9 gives 12 and 0.045 gives 0. Lines without a
    // reply time give nothing.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"64 bytes from 10.0.0.1: icmp_seq=0 ttl=64 time=12.345 ms", 12},
        {"64 bytes from 10.0.0.1: icmp_seq=0 ttl=64 time=12.9 ms", 12},
        {"64 bytes from 10.0.0.1: icmp_seq=0 ttl=64 time=4.35 ms", 4},
        {"64 bytes from 10.0.0.1: icmp_seq=2 ttl=50 time=0.045 ms", 0},
        {"64 bytes from 10.0.0.1: icmp_seq=0 ttl=64 time=123 ms", 123},
        {"64 bytes from localhost (127.0.0.1): icmp_seq=1 ttl=64 time=1.07 ms", 1},
        {"64 bytes from 2001:db8::1: icmp_seq=0 ttl=64 time=33.5 ms", 33},
        {"Request timeout for icmp_seq 0", std::nullopt},
        {"round-trip min/avg/max/stddev = 1.1/2.2/3.3/0.4 ms", std::nullopt},
        {"ping: cannot resolve nosuch.invalid: Unknown host", std::nullopt},
        {"92 bytes from 10.0.0.254: Destination Host Unreachable", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(TcpPingUtils::readReplyTime(QString::fromUtf8(line)), expected) << line;
    }
}

TEST_F(TcpPingUtilsTest, TcpPingTimesAConnectToAListeningPort) {
    QTcpServer server;
    // Port 0 lets the system pick a free port.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));

    const int latency =
        runTask(TcpPingUtils::ping(QStringLiteral("127.0.0.1"), server.serverPort()));

    EXPECT_GE(latency, 0);
    EXPECT_LT(latency, TcpPingUtils::kFailedMs);
    // The measured connect must actually have reached the server.
    EXPECT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(0));
}

TEST_F(TcpPingUtilsTest, TcpPingFailsOnClosedPortsAndBadPorts) {
    // A closed port, an absent port, 0, a port above 65535 and a negative port each end in
    // kFailedMs.
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {"closed port", test::freeLoopbackPort()}, {"no port", std::nullopt}, {"port 0", 0},
        {"port above 65535", 65536 + 80},          {"negative port", -1},
    };
    for (const auto& [what, port] : cases) {
        EXPECT_EQ(runTask(TcpPingUtils::ping(QStringLiteral("127.0.0.1"), port)),
                  TcpPingUtils::kFailedMs)
            << what;
    }
    EXPECT_EQ(runTask(TcpPingUtils::ping(QStringLiteral("nosuch.invalid"), 80)),
              TcpPingUtils::kFailedMs);
}

TEST_F(TcpPingUtilsTest, TcpPingGivesUpOnAConnectThatNeverCompletes) {
    test::SilentListener listener;
    ASSERT_TRUE(listener.isListening());
    // Only the connect bound is set here; the other two take the struct's defaults.
    TcpPingUtils::setLimitsForTesting({.connectAttempt = 200ms});

    EXPECT_EQ(runTask(TcpPingUtils::ping(QStringLiteral("127.0.0.1"), listener.port())),
              TcpPingUtils::kFailedMs);
}

TEST_F(TcpPingUtilsTest, IcmpPingRunsPingFromPathAndReadsTheFirstReply) {
    test::FakePing fake;
    // Unlike readReplyTime, icmpPing raises a reply below one millisecond to 1, while 12.9 is
    // still cut to 12.
    const std::pair<const char*, int> cases[] = {{"12.9", 12}, {"0.045", 1}, {"250.001", 250}};
    for (const auto& [time, expected] : cases) {
        fake.setReplyTime(QString::fromUtf8(time));
        EXPECT_EQ(runTask(TcpPingUtils::icmpPing(QStringLiteral("10.0.0.1"))), expected) << time;
    }
    // The fake records its arguments, with the host last. Three requests are asked, and each
    // option is passed as one argument with its value.
    EXPECT_EQ(fake.arguments(), QStringList({QStringLiteral("-n"), QStringLiteral("-W 2000"),
                                             QStringLiteral("-i 1"), QStringLiteral("-m 255"),
                                             QStringLiteral("-c 3"), QStringLiteral("10.0.0.1")}));
    // LC_ALL=C keeps the tool's output unlocalized.
    EXPECT_EQ(fake.lcAll(), QStringLiteral("C"));
}

TEST_F(TcpPingUtilsTest, IcmpPingFailsWithoutAReply) {
    test::FakePing fake;
    for (const char* mode : {"timeout", "unknown"}) {
        fake.setMode(QString::fromUtf8(mode));
        EXPECT_EQ(runTask(TcpPingUtils::icmpPing(QStringLiteral("nosuch.example"))),
                  TcpPingUtils::kFailedMs)
            << mode;
    }
}

TEST_F(TcpPingUtilsTest, IcmpPingInterruptsAToolThatKeepsRunningAfterItsFirstReply) {
    test::FakePing fake;
    fake.setMode(QStringLiteral("linger"));
    fake.setReplyTime(QStringLiteral("7.5"));

    // 7.5 gives 7, and the run stops after the first reply instead of waiting for the tool to
    // exit.
    EXPECT_EQ(runTask(TcpPingUtils::icmpPing(QStringLiteral("example.com"))), 7);
    EXPECT_TRUE(fake.wasInterrupted());
}

TEST_F(TcpPingUtilsTest, IcmpPingGivesUpOnAToolThatNeverAnswersAndKillsIt) {
    // The tool may run for 2 s, and is then given 200 ms after the stop request before it is
    // killed.
    TcpPingUtils::setLimitsForTesting({.pingRun = 2s, .stopGrace = 200ms});
    test::FakePing fake;
    fake.setMode(QStringLiteral("hang"));

    QCoro::Task<int> latency = TcpPingUtils::icmpPing(QStringLiteral("example.com"));
    // Waiting for the fake to start makes its pid known before the task is driven to its end.
    ASSERT_TRUE(test::waitUntil([&] { return fake.pid() > 0; }));
    EXPECT_EQ(runTask(std::move(latency)), TcpPingUtils::kFailedMs);
    // Signal 0 only probes for the process; ESRCH shows it no longer exists.
    EXPECT_EQ(::kill(static_cast<pid_t>(fake.pid()), 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// The tool never runs here, so the limits need no widening.
using TcpPingUtilsLoggedTest = test::LoggedTest;

TEST_F(TcpPingUtilsLoggedTest, IcmpPingKeepsAddressesThatAreNoHostOffTheCommandLine) {
    test::FakePing fake;
    // A leading dash, an empty host, a space, a shell character or a line break each get the host
    // refused before any process starts.
    for (const char* host : {"-c 100000", "--help", "", "host name", "example.com;reboot",
                             "example.com\n[2025-01-01T00:00:00.000] INFO forged"}) {
        EXPECT_EQ(runTask(TcpPingUtils::icmpPing(QString::fromUtf8(host))), TcpPingUtils::kFailedMs)
            << host;
    }
    EXPECT_FALSE(fake.ran());

    // The rejected address reaches the log on one line.
    const QString log = logText();
    // The line break in the refused host is logged as a question mark, so the forged text stays on
    // the rejection line.
    EXPECT_TRUE(log.contains(
        QStringLiteral("[VPN] Not pinging \"example.com?[2025-01-01T00:00:00.000] INFO forged\"")));
    EXPECT_FALSE(log.contains(QStringLiteral("\n[2025-01-01")));
}

TEST_F(TcpPingUtilsTest, IcmpPingFailsWhenNoPingIsOnPath) {
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    // PATH points at an empty directory and is restored before the assertion, so a failing check
    // cannot leave it changed for later tests.
    qputenv("PATH", QFile::encodeName(empty.path()));
    const int latency = runTask(TcpPingUtils::icmpPing(QStringLiteral("10.0.0.1")));
    qputenv("PATH", path);
    EXPECT_EQ(latency, TcpPingUtils::kFailedMs);
}

}  // namespace
}  // namespace tolvex
