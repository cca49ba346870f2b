#include "services/system_proxy_service.h"

#include <array>
#include <exception>

#include "common/app_logger.h"
#include "common/error_text.h"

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
void insertOrAssign(MacProxyServiceStates& states, const QString& service, const State& state) {
    for (auto& [name, saved] : states) {
        if (name == service) {
            saved = state;
            return;
        }
    }
    states.emplace_back(service, state);
}

}  // namespace

SystemProxyService::SystemProxyService(NetworksetupTool tool)
    : _proxyPlugin(tool), _tool(std::move(tool)) {}

QCoro::Task<> SystemProxyService::applySystemProxy(int port) {
    const AsyncMutex::Lock turn = co_await _turn.lock();
    if (_applied) {
        co_return;
    }
    // A failed read ends the apply with its error before anything has been set.
    co_await _backupSystemProxy();
    if (port <= 0) {
        co_return;
    }
    try {
        AppLogger::proxy(QStringLiteral("Applying system proxy: 127.0.0.1:") +
                         QString::number(port));
        co_await _applyMacSystemProxy(port);
        _applied = true;
        AppLogger::proxy(QStringLiteral("System proxy applied successfully"));
    } catch (const std::exception&) {
        AppLogger::proxyError(QStringLiteral("Failed to apply system proxy"),
                              errorText(std::current_exception()));
    }
}

QCoro::Task<> SystemProxyService::restoreSystemProxy() {
    const AsyncMutex::Lock turn = co_await _turn.lock();
    if (!_applied) {
        co_return;
    }
    try {
        AppLogger::proxy(QStringLiteral("Restoring system proxy"));
        if (_savedStates) {
            co_await _restoreMacSystemProxy(*_savedStates);
        } else {
            co_await _proxyPlugin.cleanSystemProxy();
        }
    } catch (const std::exception&) {
        AppLogger::proxyError(QStringLiteral("Failed to restore system proxy"),
                              errorText(std::current_exception()));
    }
    _applied = false;
    _savedStates.reset();
}

QCoro::Task<QStringList> SystemProxyService::_getMacNetworkServices() {
    co_return co_await _tool.listEnabledServices();
}

QCoro::Task<MacProxyServiceStates> SystemProxyService::_readMacProxyState() {
    const QStringList services = co_await _getMacNetworkServices();
    MacProxyServiceStates states;
    for (const QString& service : services) {
        State state;
        for (const ProxyKind& kind : kProxyKinds) {
            const auto read = co_await _networksetupGet(command(kind.getVerb, service));
            state.*kind.enabled = _parseEnabled(valueOf(read, "Enabled"));
            state.*kind.host = _normalizeProxyHost(valueOf(read, "Server"));
            state.*kind.port = _parsePort(valueOf(read, "Port"));
        }
        const auto autoUrl = co_await _networksetupGet(command("-getautoproxyurl", service));
        const auto autoState = co_await _networksetupGet(command("-getautoproxystate", service));
        state.autoProxyUrl = _normalizeProxyHost(valueOf(autoUrl, "URL"));
        // A tool that does not answer the state read still reports the flag with the URL.
        state.autoProxyEnabled = _parseEnabled(valueOf(autoState, "Enabled")) ||
                                 _parseEnabled(valueOf(autoUrl, "Enabled"));
        insertOrAssign(states, service, state);
    }
    co_return states;
}

QCoro::Task<> SystemProxyService::_backupSystemProxy() {
    _savedStates = co_await _readMacProxyState();
}

QCoro::Task<> SystemProxyService::_applyMacSystemProxy(int port) {
    const QStringList services = co_await _getMacNetworkServices();
    const QString portText = QString::number(port);
    for (const QString& service : services) {
        QList<QStringList> commands = {command("-setautoproxystate", service, onOff(false))};
        for (const ProxyKind& kind : kProxyKinds) {
            commands.append(command(kind.setVerb, service, kLoopback, portText));
            commands.append(command(kind.stateVerb, service, onOff(true)));
        }
        try {
            for (const QStringList& command : commands) {
                co_await _runNetworksetup(command);
            }
        } catch (const NetworksetupError&) {
            AppLogger::logModuleError(LogModule::proxy,
                                      QStringLiteral("Failed to apply proxy on service ") + service,
                                      errorText(std::current_exception()));
        }
    }
}

QCoro::Task<> SystemProxyService::_restoreMacSystemProxy(MacProxyServiceStates saved) {
    for (const auto& [service, state] : saved) {
        if (state.autoProxyUrl) {
            co_await _runNetworksetup(command("-setautoproxyurl", service, *state.autoProxyUrl));
        }
        co_await _runNetworksetup(
            command("-setautoproxystate", service, onOff(state.autoProxyEnabled)));
        for (const ProxyKind& kind : kProxyKinds) {
            const auto& host = state.*kind.host;
            const auto& port = state.*kind.port;
            const bool complete = host && port;
            // A server and port that were kept while switched off go back as well: otherwise
            // the loopback address of the apply would replace them for good.
            if (complete) {
                co_await _runNetworksetup(
                    command(kind.setVerb, service, *host, QString::number(*port)));
            }
            co_await _runNetworksetup(
                command(kind.stateVerb, service, onOff(complete && state.*kind.enabled)));
        }
    }
}

QCoro::Task<QHash<QString, QString>> SystemProxyService::_networksetupGet(QStringList arguments) {
    co_return _parseNetworksetupOutput(co_await _runNetworksetup(std::move(arguments)));
}

QCoro::Task<QString> SystemProxyService::_runNetworksetup(QStringList arguments) {
    co_return co_await _tool.run(std::move(arguments));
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
