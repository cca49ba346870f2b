/*
 * Measures how long a host takes to answer, in two ways. ping times a TCP connect plus the close
 * that follows, trying at most twice, each attempt within the connect bound of the shared limits.
 * icmpPing runs the system ping tool, waits for the first reply line or the tool's end, reads the
 * time from that line with readReplyTime, and then stops the tool. Both give kFailedMs when
 * nothing answers.
 */
#include "utils/tcp_ping_utils.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <signal.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <qcoro/qcoroprocess.h>

#include "common/app_logger.h"
#include "common/host_name.h"
#include "common/once_event.h"

namespace tolvex {
namespace {

TcpPingUtils::Limits& currentLimits() {
    static TcpPingUtils::Limits limits;
    return limits;
}

// Attempts run one after another, each with the whole bound, so an unreachable host costs about
// twice the bound.
constexpr int kTcpAttempts = 2;

// One TCP attempt: the time from before the connect until the close has completed, or none.
QCoro::Task<std::optional<int>> tcpAttempt(QString host, std::optional<qint64> port,
                                           std::chrono::milliseconds bound) {
    QElapsedTimer clock;
    clock.start();
    if (!port || *port < 1 || *port > 65535) {
        co_return std::nullopt;
    }
    // One deadline covers connecting and closing together: the close only gets what the connect
    // left of the bound.
    const QDeadlineTimer deadline(bound);
    QTcpSocket socket;
    OnceEvent settled;
    QObject::connect(&socket, &QAbstractSocket::connected, &settled, &OnceEvent::fire);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &settled, &OnceEvent::fire);
    socket.connectToHost(host, static_cast<quint16>(*port));
    co_await settled.wait(bound);
    // Anything but connected after the wait counts as no answer: an error, a refusal, or a connect
    // still under way when the bound ran out.
    if (socket.state() != QAbstractSocket::ConnectedState) {
        co_return std::nullopt;
    }

    OnceEvent closed;
    QObject::connect(&socket, &QAbstractSocket::disconnected, &closed, &OnceEvent::fire);
    socket.disconnectFromHost();
    // Checked first, as the close can complete inside disconnectFromHost.
    if (socket.state() != QAbstractSocket::UnconnectedState) {
        co_await closed.wait(std::chrono::milliseconds(deadline.remainingTime()));
        if (socket.state() != QAbstractSocket::UnconnectedState) {
            co_return std::nullopt;
        }
    }
    // Example: a 40 ms connect and a 2 ms close give 42.
    co_return static_cast<int>(clock.elapsed());
}

// One run of the ping tool. It reads the merged output line by line as it arrives and fires
// answered() once the answer is known: the first reply's time, or that the tool ended (or
// never started) without one.
class PingRun {
public:
    PingRun(const QString& program, const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The C locale keeps the tool's lines untranslated and its times written with a dot, as
        // the pattern in readReplyTime expects.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        _process.setProcessEnvironment(environment);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.setProgram(program);
        _process.setArguments(arguments);
        QObject::connect(&_process, &QProcess::readyRead, &_answered, [this] { readLines(false); });
        QObject::connect(&_process, &QProcess::finished, &_answered, [this] {
            // At the end the last line counts even without a newline, and answered() fires whether
            // or not a reply was found.
            readLines(true);
            _answered.fire();
        });
        QObject::connect(&_process, &QProcess::errorOccurred, &_answered,
                         [this](QProcess::ProcessError error) {
                             // Only a failed start fires here, as the tool then never finishes.
                             if (error == QProcess::FailedToStart) {
                                 _answered.fire();
                             }
                         });
        _process.start(QIODevice::ReadOnly);
    }

    OnceEvent& answered() { return _answered; }
    std::optional<int> replyTime() const { return _replyTime; }

    // Interrupts the tool as a user's Ctrl-C would and waits for it to end; one that ignores
    // the interrupt is killed, so no run outlives its measurement.
    QCoro::Task<> stop(std::chrono::milliseconds grace) {
        // Waits for a start still under way, so that a process id exists to interrupt.
        if (_process.state() == QProcess::Starting) {
            co_await qCoro(_process).waitForStarted(grace);
        }
        if (_process.state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(_process.processId()), SIGINT);
            // Each wait gets the whole grace, so stopping can take up to three graces.
            const bool ended = co_await qCoro(_process).waitForFinished(grace);
            if (!ended) {
                _process.kill();
                co_await qCoro(_process).waitForFinished(grace);
            }
        }
    }

private:
    void readLines(bool toTheEnd) {
        _pending += _process.readAll();
        qsizetype start = 0;
        while (!_replyTime) {
            qsizetype end = _pending.indexOf('\n', start);
            if (end < 0) {
                // Without a newline the rest is a partial line. It is kept for the next call, or
                // at the end read as the last line unless nothing is left.
                if (!toTheEnd || start >= _pending.size()) {
                    break;
                }
                end = _pending.size();
            }
            QString line = QString::fromUtf8(_pending.constData() + start, end - start);
            if (line.endsWith(u'\r')) {
                line.chop(1);
            }
            start = end + 1;
            _replyTime = TcpPingUtils::readReplyTime(line);
        }
        _pending.remove(0, start);
        if (_replyTime) {
            _answered.fire();
        }
    }

    // Declared first so that it goes last: the process's connections to it end with the process.
    OnceEvent _answered;
    QProcess _process;
    QByteArray _pending;
    std::optional<int> _replyTime;
};

}  // namespace

void TcpPingUtils::setLimitsForTesting(Limits limits) {
    currentLimits() = limits;
}

QCoro::Task<int> TcpPingUtils::ping(QString host, std::optional<qint64> port) {
    const std::chrono::milliseconds bound = currentLimits().connectAttempt;
    for (int attempt = 0; attempt < kTcpAttempts; ++attempt) {
        const std::optional<int> elapsed = co_await tcpAttempt(host, port, bound);
        if (elapsed) {
            co_return *elapsed;
        }
    }
    co_return kFailedMs;
}

QCoro::Task<int> TcpPingUtils::icmpPing(QString host) {
    if (!isHostNameOrAddress(host)) {
        // The address came from outside: shown short and without line breaks or other controls.
        QString shown = host.left(64);
        std::replace_if(
            shown.begin(), shown.end(), [](QChar c) { return !c.isPrint(); }, u'?');
        AppLogger::vpn(
            QStringLiteral("Not pinging \"%1\": not a host name or IP address").arg(shown),
            AppLogLevel::warn);
        co_return kFailedMs;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ping"));
    if (program.isEmpty()) {
        co_return kFailedMs;
    }
    const Limits limits = currentLimits();
    PingRun run(program, {QStringLiteral("-n"), QStringLiteral("-W 2000"), QStringLiteral("-i 1"),
                          QStringLiteral("-m 255"), QStringLiteral("-c 3"), host});
    // Waits for the first reply or the tool's end, but no longer than the run limit.
    co_await run.answered().wait(limits.pingRun);
    // Read before stopping, so a reply printed while the tool is being stopped does not count.
    const std::optional<int> replyTime = run.replyTime();
    // The tool is stopped even after an early reply, rather than left to finish its remaining
    // rounds.
    co_await run.stop(limits.stopGrace);
    if (!replyTime) {
        co_return kFailedMs;
    }
    // A reply under 1 ms reads as 0 and is reported as 1, so a real answer never comes back as 0.
    co_return *replyTime == 0 ? 1 : *replyTime;
}

std::optional<int> TcpPingUtils::readReplyTime(const QString& line) {
    static const QRegularExpression reply(
        QStringLiteral(R"(bytes from .+: icmp_seq=\d+ ttl=\d+ time=(\d+(?:.\d+)?))"));
    // Example: "64 bytes from host: icmp_seq=1 ttl=64 time=41.7 ms" matches and captures "41.7".
    const QRegularExpressionMatch match = reply.match(line);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double milliseconds = match.captured(1).toDouble(&ok);
    if (!ok) {
        return std::nullopt;
    }
    // Through whole microseconds, as the tool's own figure is given to the microsecond.
    const double microseconds = std::floor(milliseconds * 1000);
    // Example: 41.7 becomes 41700 microseconds and then 41. The result is whole milliseconds cut
    // toward zero, and at most the largest int.
    return static_cast<int>(std::min(microseconds / 1000, double(std::numeric_limits<int>::max())));
}

}  // namespace tolvex
