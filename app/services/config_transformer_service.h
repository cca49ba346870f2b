#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/json.h"

namespace tolvex {

// What a built-in rule set becomes in a sing-box route's "rule_set" list.
struct RuleSetData {
    QString tag;
    QString type;
    QString format;
    // The rule file's name among the bundled assets; in a route, its copy in the runtime folder.
    QString path;

    // {"tag", "type", "format", "path"}, in that order.
    Json toJson() const;
};

// One built-in rule set as the rule picker shows it.
struct RuleSetRow {
    // The picture's file name among the app's image assets.
    QString icon;
    QString name;
    RuleSetData data;
};

// initSrs could not copy a rule file: the message names the file and why.
class RuleSetCopyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A configuration too large to patch: nested deeper or holding more than the JSON reader takes,
// or one whose indentation would pass json::kMaxIndentationBytes. Unpatched, it would run
// without the app's controller secret and TUN routes, so the connect ends on it instead.
class ConfigTooLargeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Adapts a node's core configuration to this machine and the user's choices before the core
// runs: the macOS TUN device with the proxy servers routed around it, the local mixed port, the
// split-tunnelling rules, and a secret for the core's controller when the configuration gives
// none (without one, any program on the machine could steer the core through it). Owns the built-in rule sets and their files in the runtime folder.
//
// Start-up creates one (after GlobalData::init, since it copies the proxy port from the app
// state) and awaits initSrs() before the connection service is made; it lives until exit. For
// the event loop's thread only.
class ConfigTransformerService {
public:
    // The mixed port used when the stored proxy port is not a usable port.
    static constexpr qint64 kFallbackPort = 7892;
    static constexpr char kTunDeviceId[] = "dev://utun1989";
    // Where the rule files lie among the app's assets.
    static inline const QString kSrsAssetFolder = QStringLiteral("assets/core/srs/");
    // The app's assets: the Qt resource compiled into the engine.
    static inline const QString kBundledAssetRoot = QStringLiteral(":/");

    // Makes a controller secret: a printable text no other program can guess.
    using SecretMaker = std::function<QString()>;
    // 32 random bytes from the system's generator, as hexadecimal digits.
    static QString randomControllerSecret();

    // `assetRoot` is the folder that holds kSrsAssetFolder; tests give a folder of their own,
    // and a `newSecret` whose secrets they know.
    explicit ConfigTransformerService(QString assetRoot = kBundledAssetRoot,
                                      SecretMaker newSecret = &randomControllerSecret);

    // The patched configuration as JSON indented by two blanks; a text that is not a JSON
    // object comes back unchanged. A configuration with a non-null "route" is of the sing-box
    // form, any other object of the Clash form. One too large to patch throws
    // ConfigTooLargeError.
    QString transformConfig(const QString& text);

    const QString& proxyPort() const { return _proxyPort; }
    // Also writes the port into the app state and asks for a (debounced) save.
    void setProxyPort(const QString& port);

    // The 15 built-in rule sets, in the picker's order; a new list on every call.
    static std::vector<RuleSetRow> rawRuleSet();

    // Copies every built-in rule file from the assets into the runtime folder, one after the
    // other, replacing earlier copies. The first failure throws RuleSetCopyError; files copied
    // before it stay. The folder that routes point at is fixed before anything can fail.
    QCoro::Task<> initSrs();

    // Points the TUN section at the macOS device and routes the IPv4 proxy servers (and the
    // backend, when it is an IPv4 address) around the tunnel.
    static void applyMacosTun(Json& tun, const Json& configuration,
                              const std::optional<QString>& backendHost);
    // "a.b.c.d/32" for every IPv4 proxy server, then for the backend host; each once.
    static QStringList collectTunRouteExcludes(const Json& configuration,
                                               const std::optional<QString>& backendHost);
    // Four parts of one to three characters, each a decimal integer from 0 to 255 (leading
    // zeros and a sign are accepted, as the servers' own parsers do).
    static bool isIpv4(const QString& text);

private:
    QString _transformClashConfig(Json config);
    QString _transformSingBoxConfig(Json config);
    // Gives `owner`'s "secret" one of this app's own unless it holds a text that is not blank.
    void _secureController(Json& owner) const;
    // The route entries of the listed tags that have a built-in rule set, pointing at the
    // copied files.
    Json _ruleSetEntries(const std::vector<QString>& tags) const;

    QString _assetRoot;
    SecretMaker _newSecret;
    // Set by initSrs.
    std::optional<QString> _srsDirectory;
    QString _proxyPort;
};

}  // namespace tolvex
