#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "services/networksetup_tool.h"
#include "support/test_support.h"

namespace tolvex::test {

// One proxy of a network service as the fake tool keeps it.
struct FakeProxy {
    bool enabled = false;
    QString server;
    int port = 0;
    bool authenticated = false;

    bool operator==(const FakeProxy&) const = default;
};

// One network service of the fake tool.
struct FakeService {
    QString name;
    bool enabled = true;
    FakeProxy web;
    FakeProxy secureWeb;
    FakeProxy socks;
    bool autoProxyEnabled = false;
    QString autoProxyUrl;

    bool operator==(const FakeService&) const = default;
};

// Readable failure messages in tests.
void PrintTo(const FakeProxy& proxy, std::ostream* out);
void PrintTo(const FakeService& service, std::ostream* out);

// The fake network settings tool of tests/fixtures/fake_networksetup, run for real through a
// link in a fresh state folder. The folder reaches the tool through the environment that this
// test process hands down to its children; the old value comes back afterwards.
class FakeNetworksetup {
public:
    FakeNetworksetup();
    // The fake of `folder`, which another FakeNetworksetup made and keeps (a death test's child
    // works on its parent's).
    explicit FakeNetworksetup(const QString& folder);
    FakeNetworksetup(const FakeNetworksetup&) = delete;
    FakeNetworksetup& operator=(const FakeNetworksetup&) = delete;

    QString folder() const;
    QString toolPath() const;
    // The tool with one bound for every run.
    NetworksetupTool tool(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    void setServices(const std::vector<FakeService>& services);
    std::vector<FakeService> services() const;
    FakeService service(const QString& name) const;

    // Makes runs of `verb` (for `service` only, when given) "fail" (exit 1), report an "error"
    // (exit 0), "hang", be "unsupported", wait at a "gate" until openGate(gate), or "leave" a
    // program of their own running in their process group.
    void addRule(const QString& verb, const QString& action, const QString& service = {},
                 const QString& gate = {});
    void clearRules();
    // As a user who is no administrator: every "-set…" is refused with status 14.
    void setStandardUser(bool standard);
    void openGate(const QString& gate);

    // The argument lists of every run so far, in order.
    QList<QStringList> calls() const;
    // Only the runs that change a setting ("-set…").
    QList<QStringList> setCalls() const;
    // The process id of the latest run, and of the latest run with exactly `arguments`.
    qint64 lastPid() const;
    qint64 lastPidOf(const QStringList& arguments) const;
    void clearCalls();

    // Removes the link, so that the tool can no longer be started, and puts it back.
    void removeTool();
    void installTool();
    // In place of the link, a shell script that runs the fake as a child of its own and waits
    // for it, as a tool that hands its work to another program does.
    void installToolUnderAScript();

    // The process ids of the runs of this fake still running, and of whatever they started:
    // every process but this one whose environment names the fake's folder (a process that
    // has ended shows none).
    QList<qint64> runningProcesses() const;

private:
    QString _file(const QString& name) const;

    // Every whole line of calls.log, split into its fields; a line still being written is
    // left for the next look.
    QList<QStringList> _callRecords() const;

    std::optional<QTemporaryDir> _ownFolder;
    QString _folder;
    ScopedEnvironmentVariable _stateVariable;
};

}  // namespace tolvex::test
