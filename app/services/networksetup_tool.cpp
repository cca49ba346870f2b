#include "services/networksetup_tool.h"

#include <coroutine>
#include <memory>
#include <utility>

#include <QProcess>
#include <QTimer>

namespace tolvex {
namespace {

using std::chrono::milliseconds;

// How long a killed run may take to be reaped.
constexpr milliseconds kReapTimeout{1000};

QString describe(const QString& path, const QStringList& arguments) {
    QString text = path;
    for (const QString& argument : arguments) {
        text += QStringLiteral(" \"") + argument + QLatin1Char('"');
    }
    return text;
}

// Suspends the awaiting coroutine until the process has stopped (finished, crashed or failed
// to start) or the time-out has passed. A program that cannot be started emits neither
// "started" nor "finished", so the error ends the wait as well.
class UntilStopped {
public:
    UntilStopped(QProcess* process, milliseconds timeout)
        : _state(std::make_shared<State>(process, timeout)) {}

    bool await_ready() const noexcept { return _state->process->state() == QProcess::NotRunning; }

    void await_suspend(std::coroutine_handle<> waiter) {
        State* state = _state.get();
        state->waiter = waiter;
        QObject::connect(state->process, &QProcess::finished, &state->context,
                         [state] { state->wake(); });
        QObject::connect(state->process, &QProcess::errorOccurred, &state->context,
                         [state](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart ||
                                 state->process->state() == QProcess::NotRunning) {
                                 state->wake();
                             }
                         });
        state->timer.setSingleShot(true);
        QObject::connect(&state->timer, &QTimer::timeout, &state->context,
                         [state] { state->wake(); });
        state->timer.start(state->timeout);
    }

    void await_resume() noexcept {}

private:
    struct State {
        State(QProcess* p, milliseconds t) : process(p), timeout(t) {}

        void wake() {
            const std::coroutine_handle<> next = std::exchange(waiter, {});
            if (!next) {
                return;
            }
            timer.stop();
            QObject::disconnect(process, nullptr, &context, nullptr);
            // Resumed on a later turn of the loop: the coroutine may go on to destroy the
            // process whose signal is being delivered right now.
            QTimer::singleShot(0, [next] { next.resume(); });
        }

        QProcess* process;
        milliseconds timeout;
        std::coroutine_handle<> waiter;
        QTimer timer;
        QObject context;
    };

    std::shared_ptr<State> _state;
};

}  // namespace

NetworksetupTool::NetworksetupTool(QString path, milliseconds timeout)
    : _path(std::move(path)), _timeout(timeout) {}

QCoro::Task<QString> NetworksetupTool::run(QStringList arguments) const {
    QProcess process;
    process.setProgram(_path);
    process.setArguments(arguments);
    process.setStandardErrorFile(QProcess::nullDevice());
    // Read-only: the tool's input is closed, so it can never sit waiting for an answer.
    process.start(QIODevice::ReadOnly);
    UntilStopped stopped(&process, _timeout);
    co_await stopped;

    if (process.error() == QProcess::FailedToStart) {
        throw NetworksetupError(QStringLiteral("could not start %1 (%2); the system proxy "
                                               "settings cannot be read or changed without it")
                                    .arg(_path, process.errorString())
                                    .toStdString());
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        UntilStopped reaped(&process, kReapTimeout);
        co_await reaped;
        throw NetworksetupError(QStringLiteral("%1 did not finish within %2 ms and was stopped")
                                    .arg(describe(_path, arguments))
                                    .arg(_timeout.count())
                                    .toStdString());
    }
    co_return QString::fromUtf8(process.readAllStandardOutput());
}

QCoro::Task<QStringList> NetworksetupTool::listEnabledServices() const {
    const QString listing = co_await run(QStringList(QStringLiteral("-listallnetworkservices")));
    co_return enabledServicesFrom(listing);
}

QStringList NetworksetupTool::enabledServicesFrom(const QString& listing) {
    QStringList services;
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1Char('*'))) {
            continue;
        }
        const QString name = line.trimmed();
        if (!name.isEmpty()) {
            services.append(name);
        }
    }
    return services;
}

}  // namespace tolvex
