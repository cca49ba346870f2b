#pragma once

#include <chrono>
#include <stdexcept>

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace tolvex {

// What "-listallnetworkservices" lists. The tool marks a disabled service with a leading
// asterisk and explains the mark in a first line of its own; a name with an asterisk anywhere
// is left alone like a disabled one, but one whose asterisk is not leading is an enabled
// service that nothing points at the core.
struct NetworkServiceListing {
    QStringList enabled;
    QStringList leftOut;
};

// A run of the network settings tool that could not be started, did not finish in time, or that
// the tool refused.
class NetworksetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A run that the tool refused: it ran and said no to this command, which says nothing of the
// next one (a tool that could not start or hangs is likely to do so again).
class NetworksetupRefused : public NetworksetupError {
public:
    using NetworksetupError::NetworksetupError;
};

// How long one run of the tool may take.
struct NetworksetupTimeouts {
    // Each command that points a service at the core: a late one must not hold up the
    // connection.
    std::chrono::milliseconds apply{3000};
    // Reads, and the commands that write settings back: the tool can take seconds on a healthy
    // machine with many services, and a restore that gives up too early leaves the service
    // pointing at a core that is gone.
    std::chrono::milliseconds readOrRestore{10000};
};

// The system's network settings tool, run once per command with an argument list and never
// through a shell, so a service name with blanks, quotes or asterisks stays one argument. A run
// that exits with a status other than 0, or that writes a line starting "** Error" (the tool
// reports some refusals that way and still exits with 0), changed nothing we can count on, so it
// fails just as an overdue one does. Every run is bounded, so a stuck tool can hold up neither a
// connection nor the app's exit.
class NetworksetupTool {
public:
    // The build setting TOLVEX_NETWORKSETUP_PATH: the system's tool, "/usr/sbin/networksetup",
    // unless a build for this machine (the demo's) names the fake one.
    static QString defaultPath();

    // The path and the time-outs are seams for tests; the product uses the defaults.
    explicit NetworksetupTool(QString path = defaultPath(), NetworksetupTimeouts timeouts = {});

    // Runs the tool with `arguments`, within the bound of a read or a restore, and gives its
    // standard output as text. Throws NetworksetupError when the tool cannot be started, has
    // not finished in time or refused the run (the error names what it said); an overdue run is
    // killed with whatever it started, so it cannot finish later and undo what the commands
    // after it set. Each run is a ChildProcessGroup, which the app's end kills when still going.
    QCoro::Task<QString> run(QStringList arguments) const;
    // The same within the bound of an apply's command.
    QCoro::Task<QString> runApplyCommand(QStringList arguments) const;

    // The names of the enabled network services, in the tool's order.
    QCoro::Task<QStringList> listEnabledServices() const;
    QCoro::Task<NetworkServiceListing> listServices() const;

    // From the output of "-listallnetworkservices": every line without an asterisk, trimmed,
    // blank lines dropped, as the enabled services; the other lines but the explanation and
    // those with a leading asterisk as the left-out ones.
    static NetworkServiceListing servicesFrom(const QString& listing);

    const QString& path() const { return _path; }

private:
    QCoro::Task<QString> _run(QStringList arguments, std::chrono::milliseconds timeout) const;

    QString _path;
    NetworksetupTimeouts _timeouts;
};

}  // namespace tolvex
