#pragma once

#include <chrono>
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

namespace tolvex {

// Latency measurements of one node: a timed TCP connect, or a run of the system's ping tool
// for transports that the node serves over UDP. Neither ever fails: a failed measurement is
// kFailedMs.
class TcpPingUtils {
public:
    static constexpr int kFailedMs = 10000;

    // How long a measurement may take before it counts as failed. Without these bounds an
    // unreachable node would wait on the system's connect time-out, twice.
    struct Limits {
        std::chrono::milliseconds connectAttempt{2000};  // one TCP attempt, name lookup included
        std::chrono::milliseconds pingRun{10000};        // one run of the ping tool
        std::chrono::milliseconds stopGrace{2000};  // for the ping tool to end once interrupted
    };

    TcpPingUtils() = delete;

    // Connects to host:port and closes again, at most twice; the time of the first attempt that
    // succeeds, close included, in whole milliseconds.
    static QCoro::Task<int> ping(QString host, std::optional<qint64> port);

    // Runs "ping" from PATH against `host` and reads the time of the first reply; the tool is
    // interrupted as soon as that reply has been read. At least 1 ms. A host that is neither a
    // host name nor an IP address never reaches the command line.
    static QCoro::Task<int> icmpPing(QString host);

    // The reply time of one line of the ping tool's output ("64 bytes from 10.0.0.1:
    // icmp_seq=0 ttl=64 time=12.345 ms" gives 12), or none for a line without one.
    static std::optional<int> readReplyTime(const QString& line);

    static void setLimitsForTesting(Limits limits);
};

}  // namespace tolvex
