#pragma once

#include <optional>

#include <QHash>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/async_mutex.h"
#include "services/mac_proxy_service_state.h"
#include "services/networksetup_tool.h"
#include "services/system_proxy_plugin.h"

namespace tolvex {

// Points the web, secure-web and SOCKS proxies of every enabled network service at the core's
// local port while a connection is up, and puts back afterwards what was there before. The
// settings read before an apply are kept in memory only.
//
// An apply and a restore never overlap: each waits for the one asked before it, so a restore
// asked during an apply writes back after the apply has finished and no service is left
// pointing at a port that no core serves.
class SystemProxyService {
public:
    explicit SystemProxyService(NetworksetupTool tool = NetworksetupTool());
    SystemProxyService(const SystemProxyService&) = delete;
    SystemProxyService& operator=(const SystemProxyService&) = delete;

    // Reads and keeps the current settings, then, for a port above 0, points every enabled
    // service at 127.0.0.1:port. Does nothing while already applied. Throws NetworksetupError
    // when the settings cannot be read; then nothing has been changed.
    QCoro::Task<> applySystemProxy(int port);

    // Writes the kept settings back (or, with none kept, switches every proxy off) when an
    // apply has run to its end; does nothing otherwise. Never throws: a failure is logged.
    QCoro::Task<> restoreSystemProxy();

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
    QCoro::Task<QStringList> _getMacNetworkServices();
    QCoro::Task<MacProxyServiceStates> _readMacProxyState();
    QCoro::Task<> _backupSystemProxy();
    QCoro::Task<> _applyMacSystemProxy(int port);
    QCoro::Task<> _restoreMacSystemProxy(MacProxyServiceStates saved);
    QCoro::Task<QHash<QString, QString>> _networksetupGet(QStringList arguments);
    QCoro::Task<QString> _runNetworksetup(QStringList arguments);

    SystemProxyPlugin _proxyPlugin;
    std::optional<MacProxyServiceStates> _savedStates;
    bool _applied = false;
    NetworksetupTool _tool;
    AsyncMutex _turn;
};

}  // namespace tolvex
