#include "services/networksetup_tool.h"

#include <utility>

#include <QFileInfo>
#include <QProcess>

#include "common/child_process_group.h"
#include "common/once_event.h"

namespace tolvex {
namespace {

using std::chrono::milliseconds;

// How long a killed run may take to be reaped.
constexpr milliseconds kReapTimeout{1000};
// How much of what a refusing tool wrote goes into its error.
constexpr qsizetype kMaxRefusalText = 300;

QString describe(const QString& path, const QStringList& arguments) {
    QString text = path;
    for (const QString& argument : arguments) {
        text += QStringLiteral(" \"") + argument + QLatin1Char('"');
    }
    return text;
}

NetworksetupError cannotStart(const QString& path, const QString& reason) {
    return NetworksetupError(QStringLiteral("could not start %1 (%2); the system proxy settings "
                                            "cannot be read or changed without it")
                                 .arg(path, reason)
                                 .toStdString());
}

// Whether a line of `text` is the tool's report of a refusal.
bool reportsAnError(const QString& text) {
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QStringLiteral("** Error"))) {
            return true;
        }
    }
    return false;
}

// Every line with something on it that the tool wrote, its error output first, as one line.
QString whatTheToolSaid(const QString& errors, const QString& output) {
    QStringList lines;
    for (const QString& text : {errors, output}) {
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty()) {
                lines.append(trimmed);
            }
        }
    }
    QString said = lines.join(QLatin1Char(' '));
    if (said.size() > kMaxRefusalText) {
        said = said.left(kMaxRefusalText) + QStringLiteral("...");
    }
    return said;
}

}  // namespace

QString NetworksetupTool::defaultPath() {
    return QStringLiteral(TOLVEX_NETWORKSETUP_PATH);
}

NetworksetupTool::NetworksetupTool(QString path, NetworksetupTimeouts timeouts)
    : _path(std::move(path)), _timeouts(timeouts) {}

QCoro::Task<QString> NetworksetupTool::run(QStringList arguments) const {
    return _run(std::move(arguments), _timeouts.readOrRestore);
}

QCoro::Task<QString> NetworksetupTool::runApplyCommand(QStringList arguments) const {
    return _run(std::move(arguments), _timeouts.apply);
}

QCoro::Task<QString> NetworksetupTool::_run(QStringList arguments, milliseconds timeout) const {
    // Qt keeps a descriptor of every start that fails, so a tool that is not there would cost
    // one on each apply and restore; what is plainly not a program is never started.
    const QFileInfo tool(_path);
    if (!tool.isFile() || !tool.isExecutable()) {
        throw cannotStart(_path, tool.exists() ? QStringLiteral("not an executable file")
                                               : QStringLiteral("no such file"));
    }
    QProcess process;
    // Declared after the process, so that it goes first and the process's last signals reach
    // nothing. A program that cannot be started emits neither "started" nor "finished", so the
    // error ends the wait as well.
    OnceEvent stopped;
    QObject::connect(&process, &QProcess::finished, &stopped, &OnceEvent::fire);
    QObject::connect(
        &process, &QProcess::errorOccurred, &stopped,
        [&process, &stopped](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart || process.state() == QProcess::NotRunning) {
                stopped.fire();
            }
        });
    process.setProgram(_path);
    process.setArguments(arguments);
    // Read-only: the tool's input is closed, so it can never sit waiting for an answer.
    const ChildProcessGroup child = ChildProcessGroup::start(process, QIODevice::ReadOnly);
    co_await stopped.wait(timeout);

    if (process.error() == QProcess::FailedToStart) {
        throw cannotStart(_path, process.errorString());
    }
    if (process.state() != QProcess::NotRunning) {
        child.kill();
        co_await stopped.wait(kReapTimeout);
        throw NetworksetupError(QStringLiteral("%1 did not finish within %2 ms and was stopped")
                                    .arg(describe(_path, arguments))
                                    .arg(timeout.count())
                                    .toStdString());
    }
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    const bool crashed = process.exitStatus() == QProcess::CrashExit;
    if (crashed || process.exitCode() != 0 || reportsAnError(output) || reportsAnError(errors)) {
        const QString status = crashed ? QStringLiteral("it crashed")
                                       : QStringLiteral("exit status %1").arg(process.exitCode());
        const QString said = whatTheToolSaid(errors, output);
        throw NetworksetupRefused(QStringLiteral("%1 was refused (%2)%3")
                                    .arg(describe(_path, arguments), status,
                                         said.isEmpty() ? QString() : QStringLiteral(": ") + said)
                                    .toStdString());
    }
    co_return output;
}

QCoro::Task<QStringList> NetworksetupTool::listEnabledServices() const {
    co_return (co_await listServices()).enabled;
}

QCoro::Task<NetworkServiceListing> NetworksetupTool::listServices() const {
    const QString listing = co_await run(QStringList(QStringLiteral("-listallnetworkservices")));
    co_return servicesFrom(listing);
}

NetworkServiceListing NetworksetupTool::servicesFrom(const QString& listing) {
    NetworkServiceListing services;
    bool first = true;
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        const QString name = line.trimmed();
        // The tool's first line explains its mark: "An asterisk (*) denotes that a network
        // service is disabled."
        const bool explanation = first && name.contains(QLatin1String("asterisk"));
        first = false;
        if (name.isEmpty() || explanation || name.startsWith(QLatin1Char('*'))) {
            continue;
        }
        (name.contains(QLatin1Char('*')) ? services.leftOut : services.enabled).append(name);
    }
    return services;
}

}  // namespace tolvex
