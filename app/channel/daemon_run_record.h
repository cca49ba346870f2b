#pragma once

#include <optional>

#include <QString>

namespace tolvex {

// The run that this app's latest start through the daemon named, kept in the preferences until
// its core has ended. The daemon names the run of the core it runs in "status": at start-up a
// core of this user's whose run is the one kept here was left by an earlier run of this very
// app (it ended without its stop) and is stopped; any other is left alone, since it is live: a
// second app of the same user with a home of its own, or another user's.
class DaemonRunRecord {
public:
    static inline const QString kKey = QStringLiteral("daemon_core_run");

    DaemonRunRecord() = delete;

    // A new run's name, kept (on disk) before the start that names it is sent: a crash during
    // the start leaves it too.
    static QString begin();
    // The run kept; none when no core of this app's may run in the daemon.
    static std::optional<QString> kept();
    // Its core has ended: forgets `run`, when it is still the one kept.
    static void end(const QString& run);
};

}  // namespace tolvex
