/*
 * Tests NetworksetupTool against a scripted tool executable. The tests cover how arguments reach
 * the tool, how a start that fails is reported, how overdue runs are killed together with what
 * they started, the text of refusals, the separate time bounds for apply commands and for reads or
 * restores, and how service listings are parsed. FakeNetworksetup's tool() builds a
 * NetworksetupTool on the fake's toolPath, optionally with a time bound. Its calls(), service()
 * and runningProcesses() show what the fake tool received, stored and left running.
 */
#include "services/networksetup_tool.h"

#include <cerrno>
#include <csignal>
#include <functional>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "support/fake_networksetup.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;

// The service name holds quotes, $(), backticks, a glob and single quotes. The recorded call must
// equal the arguments exactly, and the output is the fake's proxy report for that name.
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

// Counts this process's open file descriptors as listed under /proc/self/fd. Comparing counts
// before and after a run reveals descriptors a failed start left open.
int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

// The three cases are a missing path, a file without execute permission and a directory. Each is
// run three times with the same message and an unchanged descriptor count, so repeated failures
// keep nothing open.
TEST(NetworksetupToolTest, ToolThatCannotStartIsAnErrorThatHoldsNothing) {
    const struct {
        const char* what;
        std::function<void(const QString& path)> replace;
        const char* reason;
    } cases[] = {
        {"missing", [](const QString&) {}, "no such file"},
        {"not executable",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("#!/bin/sh\n");
             file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
         },
         "not an executable file"},
        {"a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); },
         "not an executable file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeNetworksetup fake;
        fake.removeTool();
        // Runs after removeTool, so the missing case leaves the path empty and the others put a
        // file or directory there.
        c.replace(fake.toolPath());
        const int before = openDescriptors();
        // Every apply and restore of a machine without the tool goes this way.
        for (int run = 0; run < 3; ++run) {
            try {
                test::runTask(fake.tool().run({QStringLiteral("-listallnetworkservices")}));
                FAIL() << "expected NetworksetupError";
            } catch (const NetworksetupError& e) {
                EXPECT_EQ(QString::fromUtf8(e.what()),
                          QStringLiteral("could not start %1 (%2); the system proxy settings "
                                         "cannot be read or changed without it")
                              .arg(fake.toolPath(), QString::fromUtf8(c.reason)));
            }
        }
        EXPECT_EQ(openDescriptors(), before);
    }
}

// The hang rule never answers, so the 2 s bound ends the run with an error. kill with signal 0
// failing with ESRCH shows no process with that pid exists any more.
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

// A tool may hand its work to a program of its own, which killing the tool alone leaves to
// finish the command after all.
TEST(NetworksetupToolTest, OverdueRunIsKilledWithWhatItStarted) {
    // The gate rule holds the command until openGate("late"), which comes only after the run has
    // timed out. If the process the tool started were still alive it would then enable the proxy,
    // so the proxy staying off and nothing left running show it was killed too.
    test::FakeNetworksetup fake;
    fake.setServices({{.name = QStringLiteral("Wi-Fi")}});
    fake.installToolUnderAScript();
    const QStringList command = {QStringLiteral("-setwebproxystate"), QStringLiteral("Wi-Fi"),
                                 QStringLiteral("on")};
    fake.addRule(command[0], QStringLiteral("gate"), {}, QStringLiteral("late"));

    EXPECT_THROW(test::runTask(fake.tool(2s).run(command)), NetworksetupError);

    fake.openGate(QStringLiteral("late"));
    EXPECT_TRUE(test::waitUntil([&] { return fake.runningProcesses().isEmpty(); }))
        << "left running: " << ::testing::PrintToString(fake.runningProcesses());
    EXPECT_FALSE(fake.service(QStringLiteral("Wi-Fi")).web.enabled);
}

// Each refusal message starts with the tool path, the quoted arguments and "was refused", then a
// cause. The cause is a nonzero exit, an exit of 0 whose output reports an error, a usage listing
// cut short, a standard user's exit 14, an unknown service's exit 4, or a crash.
TEST(NetworksetupToolTest, RefusedRunIsAnErrorThatSaysWhatTheToolSaid) {
    const QStringList command = {QStringLiteral("-setwebproxystate"), QStringLiteral("Wi-Fi"),
                                 QStringLiteral("on")};
    using Prepare = std::function<void(test::FakeNetworksetup&)>;
    // The returned Prepare captures command by reference, so it is valid only while command lives,
    // which is the whole test.
    const auto rule = [&command](const char* action) -> Prepare {
        return [&command, action](test::FakeNetworksetup& fake) {
            fake.addRule(command[0], QString::fromLatin1(action));
        };
    };
    const struct {
        const char* what;
        Prepare prepare;
        QString said;
    } cases[] = {
        {"exit status", rule("fail"),
         QStringLiteral("(exit status 1): fake networksetup: -setwebproxystate failed as told")},
        // The system's tool reports some refusals only in its output.
        {"error text alone", rule("error"),
         QStringLiteral("(exit status 0): ** Error: The operation couldn't be completed.")},
        // The tool lists its usages; what it said is cut short in the error.
        {"unknown verb", rule("unsupported"),
         QStringLiteral("(exit status 1): Usage: networksetup -listallnetworkservices Usage: "
                        "networksetup -getwebproxy <networkservice>")},
        {"standard user",
         [](test::FakeNetworksetup& fake) { fake.setStandardUser(true); },
         QStringLiteral("(exit status 14): ** Error: Command requires admin privileges.")},
        {"unknown service",
         [](test::FakeNetworksetup& fake) { fake.setServices({{.name = QStringLiteral("LAN")}}); },
         QStringLiteral("(exit status 4): Wi-Fi is not a recognized network service. ** Error: "
                        "The parameters were not valid.")},
        {"crash",
         [](test::FakeNetworksetup& fake) {
             fake.removeTool();
             QFile file(fake.toolPath());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // The script ends itself with SIGKILL, which the error reports as a crash and not as
             // an exit status.
             file.write("#!/bin/sh\nkill -KILL $$\n");
             file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ExeOwner);
         },
         QStringLiteral("(it crashed)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeNetworksetup fake;
        fake.setServices({{.name = QStringLiteral("Wi-Fi")}});
        c.prepare(fake);
        try {
            test::runTask(fake.tool().runApplyCommand(command));
            FAIL() << "expected NetworksetupError";
        } catch (const NetworksetupError& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.startsWith(
                fake.toolPath() +
                QStringLiteral(" \"-setwebproxystate\" \"Wi-Fi\" \"on\" was refused ") + c.said))
                << message.toStdString();
            // However long the tool's output, the message stays within 370 characters beyond the
            // tool path.
            EXPECT_LE(message.size(), fake.toolPath().size() + 370) << message.toStdString();
        }
    }
}

TEST(NetworksetupToolTest, ReadsAndRestoresMayTakeLongerThanAnApplysCommand) {
    test::FakeNetworksetup fake;
    fake.setServices({{.name = QStringLiteral("Wi-Fi")}});
    const QStringList command = {QStringLiteral("-setwebproxystate"), QStringLiteral("Wi-Fi"),
                                 QStringLiteral("on")};
    fake.addRule(command[0], QStringLiteral("gate"), {}, QStringLiteral("slow-tool"));
    // Apply commands are bounded at 500 ms, while run, used for reads and restores, gets 60 s.
    const NetworksetupTool tool(fake.toolPath(), {.apply = 500ms, .readOrRestore = 60s});

    // The gated command outlasts 500 ms, so the apply fails and, its process gone, the proxy stays
    // off.
    EXPECT_THROW(test::runTask(tool.runApplyCommand(command)), NetworksetupError);
    EXPECT_FALSE(fake.service(QStringLiteral("Wi-Fi")).web.enabled);

    // The same command, answering only once the apply's bound has long passed.
    QCoro::Task<QString> restore = tool.run(command);
    // The condition never holds, so this lets 1500 ms pass, three times the apply bound, before
    // the gate opens.
    test::waitUntil([] { return false; }, 1500ms);
    fake.openGate(QStringLiteral("slow-tool"));
    EXPECT_NO_THROW(test::runTask(std::move(restore)));
    EXPECT_TRUE(fake.service(QStringLiteral("Wi-Fi")).web.enabled);
}

// From the cases: lines are trimmed and a trailing \r dropped, blank lines are skipped, and the
// heading line lands in neither list. A leading asterisk drops the line silently, while an
// asterisk anywhere else puts the trimmed line in leftOut. An empty listing gives two empty lists.
TEST(NetworksetupToolTest, ListingKeepsEnabledServicesAndNamesThoseItLeavesOut) {
    const QString listing = QStringLiteral(
        "An asterisk (*) denotes that a network service is disabled.\n"
        "Wi-Fi\n"
        "*Bluetooth PAN\n"
        "  Office \"Dock\" Ethernet  \n"
        "\n"
        "It's *Special*\r\n"
        "*Disabled*LAN\n"
        "Office*LAN\n"
        "Thunderbolt Bridge\r\n"
        "   \n");
    const NetworkServiceListing services = NetworksetupTool::servicesFrom(listing);
    EXPECT_EQ(services.enabled,
              QStringList({QStringLiteral("Wi-Fi"), QStringLiteral("Office \"Dock\" Ethernet"),
                           QStringLiteral("Thunderbolt Bridge")}));
    // Only a leading asterisk marks a disabled service.
    EXPECT_EQ(services.leftOut,
              QStringList({QStringLiteral("It's *Special*"), QStringLiteral("Office*LAN")}));
    EXPECT_TRUE(NetworksetupTool::servicesFrom(QString()).enabled.isEmpty());
    EXPECT_TRUE(NetworksetupTool::servicesFrom(QString()).leftOut.isEmpty());
}

// What the system's tool does besides storing what it is given: writing a server turns that
// proxy on, writing the automatic proxy's URL turns the automatic proxy on.
TEST(NetworksetupToolTest, TheFakeToolAnswersAsTheSystemsToolDoes) {
    // turnedOn reads the flag each command is expected to switch on in the service's stored state.
    struct Case {
        QStringList command;
        std::function<bool(const test::FakeService&)> turnedOn;
    };
    const QString wifi = QStringLiteral("Wi-Fi");
    const QString host = QStringLiteral("proxy.corp");
    const QString port = QStringLiteral("8080");
    const Case cases[] = {
        {{QStringLiteral("-setwebproxy"), wifi, host, port},
         [](const test::FakeService& s) { return s.web.enabled; }},
        {{QStringLiteral("-setsecurewebproxy"), wifi, host, port},
         [](const test::FakeService& s) { return s.secureWeb.enabled; }},
        {{QStringLiteral("-setsocksfirewallproxy"), wifi, host, port},
         [](const test::FakeService& s) { return s.socks.enabled; }},
        {{QStringLiteral("-setautoproxyurl"), wifi, QStringLiteral("http://pac.corp/p.pac")},
         [](const test::FakeService& s) { return s.autoProxyEnabled; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.join(u' ').toStdString());
        test::FakeNetworksetup fake;
        fake.setServices({{.name = wifi}});
        test::runTask(fake.tool().run(c.command));
        EXPECT_TRUE(c.turnedOn(fake.service(wifi)));
    }
}

// A tool that hands its work to a program of its own and ends: what it left running would
// change the system after the command counted as done.
TEST(NetworksetupToolTest, WhatARunLeavesRunningInItsGroupEndsWithIt) {
    // The leave rule makes the tool start a program of its own and exit. The run still counts as
    // done, the proxy is on, and nothing is left running afterwards.
    test::FakeNetworksetup fake;
    fake.setServices({{.name = QStringLiteral("Wi-Fi")}});
    const QStringList command = {QStringLiteral("-setwebproxystate"), QStringLiteral("Wi-Fi"),
                                 QStringLiteral("on")};
    fake.addRule(command[0], QStringLiteral("leave"));

    test::runTask(fake.tool().run(command));

    EXPECT_TRUE(fake.service(QStringLiteral("Wi-Fi")).web.enabled);
    EXPECT_TRUE(test::waitUntil([&] { return fake.runningProcesses().isEmpty(); }))
        << "left running: " << ::testing::PrintToString(fake.runningProcesses());
}

}  // namespace
}  // namespace tolvex
