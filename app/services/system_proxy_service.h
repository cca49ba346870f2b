#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QHash>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/async_mutex.h"
#include "common/timer_source.h"
#include "services/mac_proxy_service_state.h"
#include "services/networksetup_tool.h"
#include "services/system_proxy_plugin.h"

namespace tolvex {

// Points the web, secure-web and SOCKS proxies of every enabled network service at the core's
// local port while a connection is up, and puts back afterwards what was there before.
//
// While the services point at the core, the settings to put back are also kept in the
// preferences ("system_proxy_saved"), so that a start after a crash can write them back. A
// service whose write-back fails keeps its settings, in memory and there, for the next
// restore.
//
// An apply and a restore never overlap: each waits for the one asked before it, so a restore
// asked during an apply writes back after the apply has finished and no service is left
// pointing at a port that no core serves.
class SystemProxyService {
public:
    static inline const QString kSavedKey = QStringLiteral("system_proxy_saved");
    // How long the start-up looks for a core on the port that the kept settings point at.
    static constexpr std::chrono::milliseconds kCoreCheckTimeout{2000};

    // Settings a restore could not write back are tried again while nothing is applied, after
    // kFirstRetry and then twice as long each time, up to kLongestRetry.
    static constexpr std::chrono::milliseconds kFirstRetry{30000};
    static constexpr std::chrono::milliseconds kLongestRetry{600000};

    explicit SystemProxyService(NetworksetupTool tool = NetworksetupTool(),
                                std::shared_ptr<TimerSource> timers = TimerSource::eventLoop());
    SystemProxyService(const SystemProxyService&) = delete;
    SystemProxyService& operator=(const SystemProxyService&) = delete;

    // Reads and keeps the current settings, then, for a port above 0, points every enabled
    // service at 127.0.0.1:port. A proxy that reads as 127.0.0.1:port already is kept as off,
    // unless a restore still holds the service's settings from before. Does nothing while
    // already applied at that port; applied at another, it points the services it read then
    // at this one and keeps what they read. A service enabled after the reading is left
    // alone. An apply that leaves a service out is logged as an error and still
    // counts as applied, so that the restore writes back what it did set. Throws
    // NetworksetupError when the settings cannot be read; then nothing has been changed.
    QCoro::Task<> applySystemProxy(int port);

    // Writes the kept settings back (or, with none kept, switches every proxy off) when an
    // apply has run to its end, and the settings of services that an earlier restore could
    // not write back; does nothing otherwise. A service whose commands fail is logged, the
    // others are still restored. Never throws.
    QCoro::Task<> restoreSystemProxy();

    // For the start-up, before the first apply: settings that an earlier run of the app left
    // applied (it ended without its restore) are written back, unless the daemon still runs
    // a core and the port they point at accepts connections (the daemon's core outlives the
    // app, and its stop at start-up failed); then they are kept for the next restore, and the
    // next apply keeps them too. Another program on the port is no reason to keep them.
    // Never throws.
    QCoro::Task<> restoreLeftoverSystemProxy();

    // Pure helpers of the reads, public so that their rules can be checked on their own.
    // "Key: value" lines to a map; the value keeps any further colons, a later key wins.
    static QHash<QString, QString> _parseNetworksetupOutput(const QString& output);
    // "yes…" in any case, or exactly "1".
    static bool _parseEnabled(const std::optional<QString>& value);
    // Trimmed; absent when empty, "0.0.0.0" or "(null)".
    static std::optional<QString> _normalizeProxyHost(const std::optional<QString>& value);
    // A decimal number of at least 1, else absent.
    static std::optional<qint64> _parsePort(const std::optional<QString>& value);

    // Drops the kept settings while leaving the service applied, so that a test can reach the
    // restore that finds nothing to write back.
    void forgetBackupForTesting() { _savedStates.reset(); }

private:
    // What a read of every enabled service found, and the services the tool would not read.
    struct Reading {
        MacProxyServiceStates states;
        QStringList unreadable;
    };

    QCoro::Task<QStringList> _getMacNetworkServices();
    QCoro::Task<Reading> _readMacProxyState();
    // `port` is the one the apply is about to set. Gives back the services whose settings could
    // not be read, which the apply leaves alone: it could not give them back.
    QCoro::Task<QStringList> _backupSystemProxy(int port);
    struct Applied {
        // The enabled services that do not point at the core in full.
        QStringList notSet;
        // The read services that no command changed: their first was refused, or the listing
        // no longer had them.
        QStringList untouched;
    };
    // Services in `leftAlone` are not touched.
    QCoro::Task<Applied> _applyMacSystemProxy(int port, QStringList leftAlone);
    // What the kept settings owe the services: all but those no apply has changed.
    MacProxyServiceStates _owed() const;
    // restoreSystemProxy, or a retry's, which does nothing once an apply has the services.
    QCoro::Task<> _restoreInTurn(bool retry);
    // Runs with the turn held.
    QCoro::Task<> _restore();
    // Gives back the services that could not be restored.
    QCoro::Task<MacProxyServiceStates> _restoreMacSystemProxy(MacProxyServiceStates saved);
    // Whether every command of the service's write-back went through.
    QCoro::Task<bool> _restoreService(QString service, MacProxyServiceState state);
    QCoro::Task<QHash<QString, QString>> _networksetupGet(QStringList arguments);
    QCoro::Task<QString> _runNetworksetup(QStringList arguments);
    // Writes `states` to the preferences for a start after a crash, or removes them there
    // when there are none; the write reaches the disk before this returns.
    void _keepForNextStart(const MacProxyServiceStates& states) const;
    static void _tellNotSet();
    // After a restore: another try later while settings are left unwritten, none otherwise.
    void _scheduleRetry();
    // Counts a turn of an apply or a restore as ended.
    void _endTurn(bool restored);
    static std::optional<SavedSystemProxy> _loadLeftover();

    SystemProxyPlugin _proxyPlugin;
    std::optional<MacProxyServiceStates> _savedStates;
    // The services of `_savedStates` that the apply left as they were: a restore owes them
    // nothing, and writing them back (refused again, for a user who may not change them) would
    // only tell of a failure that cost nothing.
    QStringList _untouched;
    bool _applied = false;
    // Settings that a restore still has to write back: services whose write-back failed, or
    // that an earlier run of the app left applied. An apply keeps them over what it reads,
    // since those services still point at the core.
    MacProxyServiceStates _unrestored;
    // The port that the services of the kept settings point at.
    qint64 _appliedPort = 0;
    // Whether the user has heard that the settings in `_unrestored` could not be written back
    // since the last apply.
    bool _toldNotRestored = false;
    NetworksetupTool _tool;
    std::shared_ptr<TimerSource> _timers;
    std::unique_ptr<ScheduledTimer> _retry;
    std::chrono::milliseconds _retryDelay = kFirstRetry;
    AsyncMutex _turn;
    // The turns that have ended, and whether the last was a restore's.
    quint64 _turnsEnded = 0;
    bool _lastTurnRestored = false;
};

}  // namespace tolvex
