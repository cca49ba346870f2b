#include "services/system_proxy_service.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include <QHostAddress>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QTcpSocket>

#include "channel/daemon_run_record.h"
#include "channel/mac_helper_client.h"
#include "common/app_logger.h"
#include "common/async.h"
#include "common/error_text.h"
#include "common/json_reader.h"
#include "common/localized_texts.h"
#include "common/navigation_root.h"
#include "common/once_event.h"
#include "common/preferences_store.h"
#include "common/toast.h"
#include "model/json_fields.h"

namespace tolvex {
namespace {

using State = MacProxyServiceState;

const QString kLoopback = QStringLiteral("127.0.0.1");

// The web, secure-web and SOCKS proxies are read, set and written back alike.
struct ProxyKind {
    const char* getVerb;
    const char* setVerb;
    const char* stateVerb;
    bool State::*enabled;
    std::optional<QString> State::*host;
    std::optional<qint64> State::*port;
};

constexpr std::array<ProxyKind, 3> kProxyKinds = {{
    {"-getwebproxy", "-setwebproxy", "-setwebproxystate", &State::webEnabled, &State::webHost,
     &State::webPort},
    {"-getsecurewebproxy", "-setsecurewebproxy", "-setsecurewebproxystate",
     &State::secureWebEnabled, &State::secureWebHost, &State::secureWebPort},
    {"-getsocksfirewallproxy", "-setsocksfirewallproxy", "-setsocksfirewallproxystate",
     &State::socksEnabled, &State::socksHost, &State::socksPort},
}};

std::optional<QString> valueOf(const QHash<QString, QString>& read, const char* key) {
    const auto it = read.constFind(QLatin1String(key));
    if (it == read.cend()) {
        return std::nullopt;
    }
    return *it;
}

// One command's arguments. Built outside the coroutines: a braced list whose life spans a
// co_await trips g++ 12.
template <typename... Rest>
QStringList command(const char* verb, const QString& service, const Rest&... rest) {
    QStringList arguments = {QLatin1String(verb), service};
    (arguments.append(rest), ...);
    return arguments;
}

QString onOff(bool on) {
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// A service listed twice keeps its first place and its later reading.
void insertOrAssign(MacProxyServiceStates& states, const MacProxyServiceEntry& entry) {
    for (MacProxyServiceEntry& saved : states) {
        if (saved.service == entry.service) {
            saved.state = entry.state;
            return;
        }
    }
    states.push_back(entry);
}

// Whether something accepts a connection on the loopback port within `bound`.
QCoro::Task<bool> acceptsConnections(qint64 port, std::chrono::milliseconds bound) {
    if (port < 1 || port > 65535) {
        co_return false;
    }
    QTcpSocket socket;
    // The system proxy may point at this very port.
    socket.setProxy(QNetworkProxy::NoProxy);
    OnceEvent settled;
    QObject::connect(&socket, &QAbstractSocket::connected, &settled, &OnceEvent::fire);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &settled, &OnceEvent::fire);
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port));
    co_await settled.wait(bound);
    const bool accepted = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    co_return accepted;
}

// Whether the daemon says it runs a core. Start-up has stopped the one an earlier run left
// there, so a core that runs now is one whose stop the daemon refused; no answer counts as none.
// Whether the daemon still runs the core of this app's earlier run, which start-up failed to
// stop. Another user's core, or another copy's, is no reason to keep this user's services
// pointed at its port: the traffic would go through a connection that is not theirs.
QCoro::Task<bool> daemonRunsTheEarlierRunsCore() {
    const std::optional<QString> earlier = DaemonRunRecord::kept();
    if (!earlier) {
        co_return false;
    }
    try {
        if (!co_await MacHelperClient::isAvailable()) {
            co_return false;
        }
        const MacHelperClient::CoreRunning answer = co_await MacHelperClient::coreRunning();
        co_return answer.isRunOf(*earlier);
    } catch (const std::exception&) {
        co_return false;
    }
}

}  // namespace

SystemProxyService::SystemProxyService(NetworksetupTool tool,
                                       std::shared_ptr<TimerSource> timers)
    : _proxyPlugin(tool), _tool(std::move(tool)), _timers(std::move(timers)) {}

QCoro::Task<> SystemProxyService::applySystemProxy(int port) {
    const AsyncMutex::Lock turn = co_await _turn.lock();
    const auto ended = qScopeGuard([this] { _endTurn(false); });
    // Applied already, the services point at a core that listened on `_appliedPort`. A switch
    // to another node brings no restore between its connects, and the new core listens where
    // the proxy port says now: the services follow it, and what they go back to stays what
    // the first apply read.
    const bool moving = _applied;
    if (moving && (port == _appliedPort || port <= 0)) {
        co_return;
    }
    // A failed listing ends the apply with its error before anything has been set.
    QStringList unreadable;
    if (!moving) {
        try {
            unreadable = co_await _backupSystemProxy(port);
        } catch (const std::exception&) {
            if (port > 0) {
                _tellNotSet();
            }
            throw;
        }
    }
    if (port <= 0) {
        co_return;
    }
    try {
        AppLogger::proxy(QStringLiteral("Applying system proxy: 127.0.0.1:") +
                         QString::number(port));
        // The services point at a core again: what a retry would write back, the next
        // restore does, and its trouble is news to the user.
        _retry.reset();
        _retryDelay = kFirstRetry;
        _toldNotRestored = false;
        // Kept before the first service is touched: a crash from here on leaves the settings
        // to the next start.
        _appliedPort = port;
        if (_savedStates) {
            _keepForNextStart(_owed());
        }
        const Applied result = co_await _applyMacSystemProxy(port, unreadable);
        const QStringList& notSet = result.notSet;
        if (moving) {
            // Changed now, they are owed their settings like the others.
            _untouched.removeIf(
                [&result](const QString& service) { return !result.untouched.contains(service); });
        } else {
            // A service whose first change the tool refused, or that was gone from the listing,
            // is as it was: nothing is owed to it, unless a restore still is.
            for (const QString& service : result.untouched) {
                const bool stillOwed =
                    std::any_of(_unrestored.cbegin(), _unrestored.cend(),
                                [&service](const MacProxyServiceEntry& entry) {
                                    return entry.service == service;
                                });
                if (!stillOwed) {
                    _untouched.append(service);
                }
            }
        }
        if (!_untouched.isEmpty()) {
            _keepForNextStart(_owed());
        }
        // Applied even in part: the services that were touched must get their settings back.
        _applied = true;
        if (notSet.isEmpty()) {
            AppLogger::proxy(QStringLiteral("System proxy applied successfully"));
        } else {
            AppLogger::proxyError(
                QStringLiteral("System proxy applied only in part"),
                QStringLiteral("not set on ") + notSet.join(QStringLiteral(", ")));
            _tellNotSet();
        }
    } catch (const std::exception&) {
        AppLogger::proxyError(QStringLiteral("Failed to apply system proxy"),
                              errorText(std::current_exception()));
        if (!moving) {
            _keepForNextStart(_unrestored);
        }
        _tellNotSet();
    }
}

QCoro::Task<> SystemProxyService::restoreSystemProxy() {
    co_await _restoreInTurn(false);
}

QCoro::Task<> SystemProxyService::_restoreInTurn(bool retry) {
    const quint64 endedBefore = _turnsEnded;
    const AsyncMutex::Lock turn = co_await _turn.lock();
    // A retry that fell due while a connect's apply was under way comes after it, when the
    // services point at the new core: written back now, they would leave the connection that
    // the window shows without its system proxy. That apply kept what the retry was for, and
    // the disconnect's restore writes it back.
    if (retry && _applied) {
        co_return;
    }
    // A restore that was under way or waiting when this one was asked, with nothing between it
    // and this one, wrote back all this one would. All this one could add is a second try of
    // what the tool just refused or let hang (a stop and the disconnected status after it both
    // ask for a restore): against a hanging tool that cost another 10 s, which every apply
    // waiting behind it waited too. What is left waits for the next restore.
    if (_lastTurnRestored && _turnsEnded > endedBefore) {
        co_return;
    }
    const auto ended = qScopeGuard([this] { _endTurn(true); });
    co_await _restore();
}

void SystemProxyService::_endTurn(bool restored) {
    ++_turnsEnded;
    _lastTurnRestored = restored;
}

QCoro::Task<> SystemProxyService::restoreLeftoverSystemProxy() {
    const AsyncMutex::Lock turn = co_await _turn.lock();
    const auto ended = qScopeGuard([this] { _endTurn(false); });
    const std::optional<SavedSystemProxy> leftover = _loadLeftover();
    if (!leftover || leftover->services.empty()) {
        co_return;
    }
    for (const MacProxyServiceEntry& entry : leftover->services) {
        insertOrAssign(_unrestored, entry);
    }
    _appliedPort = leftover->port;
    // Any program may listen on the port once the core that held it is gone: only the daemon's
    // core may keep the services pointed there, or the user's traffic would go to whoever
    // took it.
    bool coreAnswers = co_await daemonRunsTheEarlierRunsCore();
    if (coreAnswers) {
        coreAnswers = co_await acceptsConnections(_appliedPort, kCoreCheckTimeout);
    }
    if (coreAnswers) {
        AppLogger::proxy(QStringLiteral("Keeping the system proxy that an earlier run left "
                                        "applied: the daemon's core still answers at "
                                        "127.0.0.1:%1")
                             .arg(_appliedPort));
        co_return;
    }
    AppLogger::proxy(QStringLiteral("An earlier run left the system proxy applied"));
    co_await _restore();
}

QCoro::Task<> SystemProxyService::_restore() {
    if (!_applied && _unrestored.empty()) {
        co_return;
    }
    AppLogger::proxy(QStringLiteral("Restoring system proxy"));
    const bool applied = std::exchange(_applied, false);
    std::optional<MacProxyServiceStates> saved;
    if (applied) {
        saved = std::exchange(_savedStates, std::nullopt);
    }
    if (saved) {
        std::erase_if(*saved, [this](const MacProxyServiceEntry& entry) {
            return _untouched.contains(entry.service);
        });
    }
    _untouched.clear();
    bool cleaned = true;
    if (applied && !saved) {
        try {
            co_await _proxyPlugin.cleanSystemProxy();
        } catch (const std::exception&) {
            AppLogger::proxyError(QStringLiteral("Failed to restore system proxy"),
                                  errorText(std::current_exception()));
            cleaned = false;
        }
    }
    // An apply's saved settings already hold those left over from before it.
    MacProxyServiceStates target = saved ? std::move(*saved) : _unrestored;
    _unrestored = co_await _restoreMacSystemProxy(std::move(target));
    _keepForNextStart(_unrestored);
    _scheduleRetry();
    // Told once: the retries of the same settings stay quiet until everything is back.
    if (_unrestored.empty() && cleaned) {
        _toldNotRestored = false;
    } else if (!_toldNotRestored) {
        _toldNotRestored = true;
        Toast::show(LocalizedTexts::systemProxyNotRestored(NavigationRoot::context()));
    }
}

QCoro::Task<QStringList> SystemProxyService::_getMacNetworkServices() {
    co_return co_await _tool.listEnabledServices();
}

QCoro::Task<SystemProxyService::Reading> SystemProxyService::_readMacProxyState() {
    const QStringList services = co_await _getMacNetworkServices();
    Reading reading;
    for (const QString& service : services) {
        State state;
        // One service the tool will not read (a bridge, a device that has no proxies) costs
        // only that service.
        try {
            for (const ProxyKind& kind : kProxyKinds) {
                const auto read = co_await _networksetupGet(command(kind.getVerb, service));
                state.*kind.enabled = _parseEnabled(valueOf(read, "Enabled"));
                state.*kind.host = _normalizeProxyHost(valueOf(read, "Server"));
                state.*kind.port = _parsePort(valueOf(read, "Port"));
            }
            const auto autoUrl = co_await _networksetupGet(command("-getautoproxyurl", service));
            // A tool that does not know the state read still reports the flag with the URL,
            // so nothing is lost when this one read fails.
            QHash<QString, QString> autoState;
            try {
                autoState = co_await _networksetupGet(command("-getautoproxystate", service));
            } catch (const NetworksetupError&) {
                // The flag then comes from the URL read alone.
            }
            state.autoProxyUrl = _normalizeProxyHost(valueOf(autoUrl, "URL"));
            state.autoProxyEnabled = _parseEnabled(valueOf(autoState, "Enabled")) ||
                                     _parseEnabled(valueOf(autoUrl, "Enabled"));
        } catch (const NetworksetupError&) {
            AppLogger::logModuleError(LogModule::proxy,
                                      QStringLiteral("Failed to read proxy on service ") + service,
                                      errorText(std::current_exception()));
            if (!reading.unreadable.contains(service)) {
                reading.unreadable.append(service);
            }
            continue;
        }
        insertOrAssign(reading.states, {service, state});
    }
    co_return reading;
}

QCoro::Task<QStringList> SystemProxyService::_backupSystemProxy(int port) {
    Reading reading = co_await _readMacProxyState();
    MacProxyServiceStates& states = reading.states;
    // A proxy that already points where this apply points it was left there by an earlier one
    // whose restore did not happen: it is not the user's to get back.
    for (MacProxyServiceEntry& entry : states) {
        for (const ProxyKind& kind : kProxyKinds) {
            State& state = entry.state;
            if (state.*kind.host == kLoopback && state.*kind.port == port) {
                state.*kind.enabled = false;
                (state.*kind.host).reset();
                (state.*kind.port).reset();
            }
        }
    }
    // A service that a restore could not write back still reads as pointing at the core; what
    // it goes back to is what it had before.
    for (const MacProxyServiceEntry& entry : _unrestored) {
        insertOrAssign(states, entry);
    }
    _savedStates = std::move(states);
    _untouched.clear();
    co_return reading.unreadable;
}

QCoro::Task<SystemProxyService::Applied> SystemProxyService::_applyMacSystemProxy(
    int port, QStringList leftAlone) {
    const NetworkServiceListing listing = co_await _tool.listServices();
    Applied result;
    for (const QString& service : listing.leftOut) {
        // The listing marks a disabled service with a leading asterisk only, but a name with
        // one anywhere cannot be told from such a line by a reader that drops them all: the
        // service stays as it is, its traffic past the core.
        AppLogger::logModuleError(LogModule::proxy,
                                  QStringLiteral("Not setting proxy on service ") + service,
                                  QStringLiteral("its name holds an asterisk, which the settings "
                                                 "tool's listing marks disabled services with"));
        result.notSet.append(service);
    }
    const QString portText = QString::number(port);
    const auto wasRead = [this](const QString& service) {
        return _savedStates &&
               std::any_of(_savedStates->cbegin(), _savedStates->cend(),
                           [&service](const MacProxyServiceEntry& saved) {
                               return saved.service == service;
                           });
    };
    for (const QString& service : listing.enabled) {
        if (leftAlone.contains(service)) {
            result.notSet.append(service);
            continue;
        }
        if (!wasRead(service)) {
            // Enabled since the settings were read: nothing of it was kept to give back.
            continue;
        }
        QList<QStringList> commands = {command("-setautoproxystate", service, onOff(false))};
        for (const ProxyKind& kind : kProxyKinds) {
            commands.append(command(kind.setVerb, service, kLoopback, portText));
            commands.append(command(kind.stateVerb, service, onOff(true)));
        }
        qsizetype done = 0;
        try {
            for (const QStringList& command : commands) {
                co_await _tool.runApplyCommand(command);
                ++done;
            }
        } catch (const NetworksetupError& error) {
            AppLogger::logModuleError(LogModule::proxy,
                                      QStringLiteral("Failed to apply proxy on service ") + service,
                                      errorText(std::current_exception()));
            result.notSet.append(service);
            // A refusal changed nothing; a command that hung may have.
            if (done == 0 && dynamic_cast<const NetworksetupRefused*>(&error) != nullptr) {
                result.untouched.append(service);
            }
        }
    }
    if (_savedStates) {
        for (const MacProxyServiceEntry& saved : *_savedStates) {
            if (!listing.enabled.contains(saved.service) && !result.untouched.contains(saved.service)) {
                result.untouched.append(saved.service);
            }
        }
    }
    co_return result;
}

MacProxyServiceStates SystemProxyService::_owed() const {
    MacProxyServiceStates owed;
    if (_savedStates) {
        for (const MacProxyServiceEntry& entry : *_savedStates) {
            if (!_untouched.contains(entry.service)) {
                owed.push_back(entry);
            }
        }
    }
    return owed;
}

QCoro::Task<MacProxyServiceStates> SystemProxyService::_restoreMacSystemProxy(
    MacProxyServiceStates saved) {
    MacProxyServiceStates unrestored;
    for (const MacProxyServiceEntry& entry : saved) {
        const QString& service = entry.service;
        if (!co_await _restoreService(service, entry.state)) {
            unrestored.push_back(entry);
        }
    }
    co_return unrestored;
}

QCoro::Task<bool> SystemProxyService::_restoreService(QString service, State state) {
    // Each kind of proxy: what it pointed at, when that was kept, then whether it is on.
    struct Step {
        QStringList arguments;
        bool setsServer = false;
        // Turns on the proxy whose server the step before writes back.
        bool turnsOn = false;
    };
    QList<Step> steps;
    const auto kind = [&](const char* setVerb, const char* stateVerb,
                          std::optional<QStringList> server, bool enabled) {
        if (server) {
            steps.append({.arguments = command(setVerb, service, *server), .setsServer = true});
        }
        steps.append(
            {.arguments = command(stateVerb, service, onOff(enabled)), .turnsOn = server && enabled});
    };
    kind("-setautoproxyurl", "-setautoproxystate",
         state.autoProxyUrl ? std::optional<QStringList>(QStringList{*state.autoProxyUrl})
                            : std::nullopt,
         state.autoProxyEnabled);
    for (const ProxyKind& proxy : kProxyKinds) {
        const auto& host = state.*proxy.host;
        const auto& port = state.*proxy.port;
        const bool complete = host && port;
        // A server and port that were kept while switched off go back as well: otherwise the
        // loopback address of the apply would replace them for good.
        kind(proxy.setVerb, proxy.stateVerb,
             complete ? std::optional<QStringList>(QStringList{*host, QString::number(*port)})
                      : std::nullopt,
             complete && state.*proxy.enabled);
    }
    // A refused command costs that command only: the service's other proxies still go back,
    // so that one refusal does not leave them all pointing at a core that is gone. A tool that
    // hangs or cannot start ends the service's write-back.
    bool restored = true;
    bool serverFailed = false;
    for (Step& step : steps) {
        // Turned on, a proxy whose server is still the loopback address of the apply would
        // point at the core that is gone: it stays off until a later restore writes it back.
        if (step.turnsOn && serverFailed) {
            step.arguments.last() = onOff(false);
        }
        try {
            co_await _runNetworksetup(step.arguments);
            serverFailed = false;
        } catch (const NetworksetupError& error) {
            AppLogger::logModuleError(
                LogModule::proxy, QStringLiteral("Failed to restore proxy on service ") + service,
                errorText(std::current_exception()));
            restored = false;
            serverFailed = step.setsServer;
            if (dynamic_cast<const NetworksetupRefused*>(&error) == nullptr) {
                break;
            }
        }
    }
    co_return restored;
}

QCoro::Task<QHash<QString, QString>> SystemProxyService::_networksetupGet(QStringList arguments) {
    co_return _parseNetworksetupOutput(co_await _runNetworksetup(std::move(arguments)));
}

QCoro::Task<QString> SystemProxyService::_runNetworksetup(QStringList arguments) {
    co_return co_await _tool.run(std::move(arguments));
}

void SystemProxyService::_scheduleRetry() {
    if (_unrestored.empty()) {
        _retry.reset();
        _retryDelay = kFirstRetry;
        return;
    }
    // The toast says the app will try again; a user who stays disconnected would otherwise
    // keep services pointing at a core that is gone until the next connect or exit.
    _retry = _timers->singleShot(_retryDelay, [this] {
        startDetached(_restoreInTurn(true),
                      QStringLiteral("retrying the restore of the system proxy failed"));
    });
    _retryDelay = std::min(_retryDelay * 2, kLongestRetry);
}

void SystemProxyService::_tellNotSet() {
    Toast::show(LocalizedTexts::systemProxyNotSet(NavigationRoot::context()));
}

void SystemProxyService::_keepForNextStart(const MacProxyServiceStates& states) const {
    if (!PreferencesStore::hasInstance()) {
        return;
    }
    PreferencesStore& store = PreferencesStore::instance();
    if (states.empty()) {
        store.remove(kSavedKey);
    } else {
        const SavedSystemProxy saved{.port = _appliedPort, .services = states};
        store.setString(kSavedKey, json::compactText(saved.toJson()));
    }
    store.flush();
}

std::optional<SavedSystemProxy> SystemProxyService::_loadLeftover() {
    if (!PreferencesStore::hasInstance()) {
        return std::nullopt;
    }
    PreferencesStore& store = PreferencesStore::instance();
    const std::optional<QString> text = store.getString(kSavedKey);
    if (!text) {
        return std::nullopt;
    }
    try {
        return SavedSystemProxy::fromJson(readJson(*text));
    } catch (const std::exception&) {
        // Nothing can be written back from it, at this start or any later one.
        AppLogger::proxyError(QStringLiteral("Failed to read the kept system proxy settings; "
                                             "they are dropped"),
                              errorText(std::current_exception()));
        store.remove(kSavedKey);
        store.flush();
        return std::nullopt;
    }
}

QHash<QString, QString> SystemProxyService::_parseNetworksetupOutput(const QString& output) {
    QString text = output;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QHash<QString, QString> values;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            continue;
        }
        values.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return values;
}

bool SystemProxyService::_parseEnabled(const std::optional<QString>& value) {
    const QString text = value.value_or(QString());
    return text.toLower().startsWith(QStringLiteral("yes")) || text == QStringLiteral("1");
}

std::optional<QString> SystemProxyService::_normalizeProxyHost(
    const std::optional<QString>& value) {
    if (!value) {
        return std::nullopt;
    }
    const QString host = value->trimmed();
    if (host.isEmpty() || host == QStringLiteral("0.0.0.0") || host == QStringLiteral("(null)")) {
        return std::nullopt;
    }
    return host;
}

std::optional<qint64> SystemProxyService::_parsePort(const std::optional<QString>& value) {
    if (!value) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 port = value->toLongLong(&ok, 10);
    if (!ok || port < 1) {
        return std::nullopt;
    }
    return port;
}

}  // namespace tolvex
