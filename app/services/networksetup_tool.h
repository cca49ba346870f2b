#pragma once

#include <chrono>
#include <stdexcept>

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace tolvex {

// A run of the network settings tool that could not be started or did not finish in time.
class NetworksetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system's network settings tool, run once per command with an argument list and never
// through a shell, so a service name with blanks, quotes or asterisks stays one argument. The
// tool's exit status and error output carry nothing we act on; only its standard output is
// read. Every run is bounded, so a stuck tool can hold up neither a connection nor the app's
// exit.
class NetworksetupTool {
public:
    static constexpr const char* kDefaultPath = "/usr/sbin/networksetup";
    static constexpr std::chrono::milliseconds kDefaultTimeout{3000};

    // The path and the time-out are seams for tests; the product uses the defaults.
    explicit NetworksetupTool(QString path = QString::fromLatin1(kDefaultPath),
                              std::chrono::milliseconds timeout = kDefaultTimeout);

    // Runs the tool with `arguments` and gives its standard output as text. Throws
    // NetworksetupError when the tool cannot be started or has not finished within the
    // time-out; an overdue run is killed, so it cannot finish later and undo what the commands
    // after it set.
    QCoro::Task<QString> run(QStringList arguments) const;

    // The names of the enabled network services, in the tool's order.
    QCoro::Task<QStringList> listEnabledServices() const;

    // From the output of "-listallnetworkservices": every line without an asterisk (the tool
    // marks disabled services, and explains the mark, with one), trimmed, blank lines dropped.
    static QStringList enabledServicesFrom(const QString& listing);

    const QString& path() const { return _path; }

private:
    QString _path;
    std::chrono::milliseconds _timeout;
};

}  // namespace tolvex
