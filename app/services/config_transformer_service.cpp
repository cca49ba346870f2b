/*
 * Rewrites a node's core configuration text before the core starts, for the sing-box form or the
 * Clash form. transformConfig parses the text, picks the form by its "route" key, and hands the
 * parsed tree to one of two patchers, which share the split-tunnelling view of the app state, the
 * controller-secret step and the TUN helpers. The sing-box patcher points rule sets at the folder
 * that initSrs records, so initSrs has to run first. Any failure to parse or patch turns into
 * either the unchanged text or a ConfigTooLargeError.
 */
#include "services/config_transformer_service.h"

#include <array>
#include <exception>
#include <string>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include "common/app_logger.h"
#include "common/clash_const.h"
#include "common/decimal_integer.h"
#include "common/global_data.h"
#include "common/json_reader.h"
#include "common/private_files.h"
#include "model/json_fields.h"
#include "services/api_endpoint_resolver.h"

namespace tolvex {
namespace {

// A row of the built-in table; the pointers are string literals that live for the whole program.
struct BuiltInRuleSet {
    const char* icon;
    const char* name;
    const char* tag;
    const char* file;
};

// The order here is the order rawRuleSet returns and the picker shows; `tag` is what
// split-tunnelling tags are matched against, and `file` is both the asset name and the name of the
// runtime copy.
constexpr std::array<BuiltInRuleSet, 15> kBuiltInRuleSets{{
    {"microsoft.png", "Microsoft", "microsoft", "microsoft-cn.srs"},
    {"Apple.png", "Apple", "apple", "apple-cn.srs"},
    {"google.png", "Google", "google", "google.srs"},
    {"Games.png", "Games", "games", "games-cn.srs"},
    {"gf.png", "GFW", "gfw", "proxy.srs"},
    {"netflix.png", "Netflix", "netflix", "netflix.srs"},
    {"Disney.png", "Disney", "disney", "disney.srs"},
    {"maxcdn.png", "Max", "max", "max.srs"},
    {"prime_video.png", "PrimeVideo", "primeVideo", "primevideo.srs"},
    {"appletv.png", "Apple Tv", "appletv", "appletv.srs"},
    {"youtube.png", "Youtube", "youtube", "youtube.srs"},
    {"tiktok.png", "TikTok", "TikTok", "tiktok.srs"},
    {"bilibili.png", "BiliBili", "bilibili", "bilibili.srs"},
    {"AI.png", "AI", "ai", "ai.srs"},
    {"tg.png", "Telegram", "telegramip", "telegramip.srs"},
}};

// The split-tunnelling mode of the app state, as the two configuration forms spell it.
struct SplitTunnel {
    // These refer into the app state's lists, so a SplitTunnel must not outlive the state it was
    // made from; each patcher uses it only within one call.
    const std::vector<QString>& sites;
    const std::vector<QString>& ruleSetTags;
    // Clash: the policy of the added DOMAIN rules.
    const char* clashPolicy;
    // sing-box: the outbound of the appended rules.
    const char* singBoxOutbound;
    // sing-box: everything not listed goes direct.
    bool directByDefault;
};

// Mode 1 sends the listed sites direct and leaves everything else as the configuration routes it;
// mode 2 sends the listed sites through the proxy and, in sing-box, everything else direct. Any
// other value means no split tunnelling, and the rules are left alone.
std::optional<SplitTunnel> splitTunnelOf(const AppData& state) {
    switch (state.bypasserType) {
        case 1:
            return SplitTunnel{state.bypassSiteList, state.bypassSubList, "DIRECT", "direct",
                               false};
        case 2:
            return SplitTunnel{state.routeSiteList, state.routeSubList, "PROXY", "select", true};
        default:
            return std::nullopt;
    }
}

// A website enters a core rule only when nothing in it can end the rule's field: a comma would
// let a stored entry rewrite its own rule or add others.
bool isPlainHostName(const QString& site) {
    if (site.isEmpty()) {
        return false;
    }
    for (const QChar c : site) {
        if (c == u',' || c.isSpace() || c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

// What the rule names: the name's ASCII form, since a request names an international domain
// only so (a rule for "münchen.de" would never match "xn--mnchen-3ya.de"); a text with no
// ASCII form stays as it is.
std::string ruleName(const QString& site) {
    // QUrl::toAce gives an empty array when the text has no ASCII form, which is the case that
    // falls back to the UTF-8 text.
    const QByteArray ascii = QUrl::toAce(site);
    return ascii.isEmpty() ? json::toUtf8(site) : ascii.toStdString();
}

// The sites that may enter a rule, in list order; the others are logged and left out of the
// configuration (the stored list keeps them).
std::vector<std::string> usableSites(const std::vector<QString>& sites) {
    std::vector<std::string> usable;
    usable.reserve(sites.size());
    for (const QString& site : sites) {
        if (isPlainHostName(site)) {
            usable.push_back(ruleName(site));
        } else {
            // The site goes into the log as a JSON string, so control characters and quotes show
            // escaped and cannot break the log line.
            const QString quoted = json::fromUtf8(Json(json::toUtf8(site)).dump());
            AppLogger::vpn(
                QStringLiteral("Skipped split-tunnelling website %1: not a host name").arg(quoted),
                AppLogLevel::warn);
        }
    }
    return usable;
}

// The stored proxy port when it is a port number, else the fallback.
qint64 usablePort(const QString& proxyPort) {
    const auto port = parseDecimalInteger(proxyPort);
    // Examples: "8080" gives 8080; "0", "70000" and "abc" all give 7892.
    return port && *port >= 1 && *port <= 65535 ? *port : ConfigTransformerService::kFallbackPort;
}

// The host of the backend endpoint in use, when its base URL parses.
std::optional<QString> currentBackendHost() {
    // StrictMode rejects a malformed base URL rather than guessing at it; the TUN step then adds
    // no backend exclusion.
    const QUrl url(ApiEndpointResolver::current(), QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url.host();
}

// Null when the key is missing or holds another type. The pointer is into `object`, so adding a
// key to `object` can leave it dangling.
Json* objectMember(Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? &*found : nullptr;
}

Json* arrayMember(Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_array() ? &*found : nullptr;
}

// Throws RuleSetCopyError when the asset cannot be read or the copy cannot be written; an
// unchanged target is left untouched.
void copyAsset(const QString& asset, const QString& target) {
    QFile source(asset);
    if (!source.open(QIODevice::ReadOnly)) {
        throw RuleSetCopyError(QStringLiteral("the rule-set asset \"%1\" could not be read: %2")
                                   .arg(asset, source.errorString())
                                   .toStdString());
    }
    const QByteArray bytes = source.readAll();
    // Every start refreshes the copies, and nearly always they are what they were: a rewrite
    // would wait on the disk for each file before the window could show.
    const QFileInfo existing(target);
    // A symlink is never compared, even when its target matches, so the result is always a regular
    // file.
    if (existing.isSymLink()) {
        // Qt's save would write where the link points; the copy takes the link's place instead.
        QFile::remove(target);
    } else if (existing.isFile() && existing.size() == bytes.size()) {
        QFile current(target);
        if (current.open(QIODevice::ReadOnly) && current.readAll() == bytes) {
            return;
        }
    }
    // QSaveFile writes to a temporary file and renames it only on commit, so the core never sees a
    // half-written rule file.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        throw RuleSetCopyError(QStringLiteral("the rule-set file \"%1\" could not be written: %2")
                                   .arg(target, out.errorString())
                                   .toStdString());
    }
}

// No failure here quotes the configuration, which by now may hold the node's password.
void skipPatching(const std::exception& why) {
    AppLogger::vpnError(QStringLiteral("Config is not JSON, skip patching"),
                        QString::fromUtf8(why.what()));
}

// Logs the technical cause and returns, rather than throws, the error that the user sees; the
// caller throws it.
ConfigTooLargeError tooLargeToPatch(const std::exception& why) {
    AppLogger::vpnError(QStringLiteral("Config is too large to patch, not started"),
                        QString::fromUtf8(why.what()));
    return ConfigTooLargeError("The server's configuration for this node is larger than the app "
                               "can prepare, so nothing was started. Try another node.");
}

}  // namespace

Json RuleSetData::toJson() const {
    return Json{{"tag", json::toUtf8(tag)},
                {"type", json::toUtf8(type)},
                {"format", json::toUtf8(format)},
                {"path", json::toUtf8(path)}};
}

QString ConfigTransformerService::randomControllerSecret() {
    // 32 bytes are filled as 8 words of 32 bits, and the hexadecimal form of 32 bytes has 64
    // characters.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / static_cast<int>(sizeof(quint32)));
    return QString::fromLatin1(bytes.toHex());
}

ConfigTransformerService::ConfigTransformerService(QString assetRoot, SecretMaker newSecret)
    : _assetRoot(std::move(assetRoot)),
      _newSecret(std::move(newSecret)),
      _proxyPort(GlobalData::appData().proxyPort) {
    // The asset root is joined directly with kSrsAssetFolder, so a root like "/tmp/assets" has to
    // become "/tmp/assets/"; ":/" is kept as it is.
    if (!_assetRoot.endsWith(u'/')) {
        _assetRoot += u'/';
    }
}

QString ConfigTransformerService::transformConfig(const QString& text) {
    try {
        Json config = readJson(text);
        if (!config.is_object()) {
            return text;
        }
        const auto route = config.find("route");
        // A "route" that is null counts as missing, so that configuration is patched as Clash.
        if (route != config.end() && !route->is_null()) {
            return _transformSingBoxConfig(std::move(config));
        }
        return _transformClashConfig(std::move(config));
    } catch (const JsonReadError& e) {
        // A reader error that passed a size or depth bound stops the connect; any other parse
        // error leaves the text as it was.
        if (e.passed() != JsonReadError::Bound::none) {
            throw tooLargeToPatch(e);
        }
        skipPatching(e);
    } catch (const std::length_error& e) {
        throw tooLargeToPatch(e);
    } catch (const std::exception& e) {
        skipPatching(e);
    }
    return text;
}

void ConfigTransformerService::setProxyPort(const QString& port) {
    _proxyPort = port;
    GlobalData::appData().proxyPort = port;
    GlobalData::saveAppData();
}

QString ConfigTransformerService::_transformClashConfig(Json config) {
    if (Json* tun = objectMember(config, "tun")) {
        const auto enable = tun->find("enable");
        // The TUN is rewritten only when "enable" is the boolean true; a missing value or a string
        // "true" leaves the section alone.
        if (enable != tun->end() && enable->is_boolean() && enable->get<bool>()) {
            applyMacosTun(*tun, config, currentBackendHost());
        }
    }

    const qint64 port = usablePort(_proxyPort);
    // The single mixed port replaces the separate HTTP and SOCKS ports, so the core listens on the
    // one port that the app records.
    config["mixed-port"] = port;
    config.erase("port");
    config.erase("socks-port");
    const QString portText = QString::number(port);
    // Writes back only when the text differs: a stored "abc" runs the core on 7892 and stores
    // "7892", while a stored "7892" causes no save.
    if (_proxyPort != portText) {
        setProxyPort(portText);
        AppLogger::vpn(QStringLiteral("Updated proxyPort to %1 from config").arg(port),
                       AppLogLevel::debug);
    }

    Json* serverRules = arrayMember(config, "rules");
    // Rules that are missing or not an array are replaced by a fresh list; the server's rules,
    // when present, are moved rather than copied.
    Json rules = serverRules != nullptr ? std::move(*serverRules) : Json::array();
    if (const auto split = splitTunnelOf(GlobalData::appData())) {
        // Each site goes to the head in list order, so the added rules stand in reverse.
        const std::vector<std::string> sites = usableSites(split->sites);
        Json added = Json::array();
        for (auto site = sites.rbegin(); site != sites.rend(); ++site) {
            added.push_back("DOMAIN," + *site + "," + split->clashPolicy);
        }
        // Example: sites [a, b] make added [b, a], and rules become "DOMAIN,b", "DOMAIN,a" and
        // then the server's rules; Clash uses the first rule that matches, so these rules take
        // precedence over the server's. Clash is given no rule-set entries.
        rules.insert(rules.begin(), added.begin(), added.end());
    }
    config["rules"] = std::move(rules);
    _secureController(config);
    return json::indentedText(config);
}

void ConfigTransformerService::_secureController(Json& owner) const {
    const auto secret = owner.find("secret");
    // A secret made only of whitespace counts as none and is replaced.
    if (secret != owner.end() && secret->is_string() &&
        !json::fromUtf8(secret->get<std::string>()).trimmed().isEmpty()) {
        return;
    }
    owner["secret"] = json::toUtf8(_newSecret());
    AppLogger::vpn(QStringLiteral("The configuration gives the core's controller no secret; it "
                                  "gets one of this app's own"),
                   AppLogLevel::debug);
}

QString ConfigTransformerService::_transformSingBoxConfig(Json config) {
    if (Json* experimental = objectMember(config, "experimental")) {
        (*experimental)["cache_file"] = Json{{"enabled", false}};
        if (Json* controller = objectMember(*experimental, "clash_api")) {
            _secureController(*controller);
        }
    }

    Json* route = objectMember(config, "route");
    const auto split = splitTunnelOf(GlobalData::appData());
    // Split tunnelling is applied only when the route has a "rules" array; otherwise the route is
    // left as it is.
    if (route != nullptr && arrayMember(*route, "rules") != nullptr && split) {
        Json& rules = *arrayMember(*route, "rules");
        const std::vector<std::string> sites = usableSites(split->sites);
        if (!sites.empty()) {
            // Appended after the server's rules: sing-box takes the first rule that matches, so
            // here the server's own rules come first.
            rules.push_back(Json{{"domain", sites}, {"outbound", split->singBoxOutbound}});
        }
        if (!split->ruleSetTags.empty()) {
            rules.push_back(Json{{"rule_set", json::value(split->ruleSetTags)},
                                 {"outbound", split->singBoxOutbound}});
            // May add a key to the route, which moves its members: `rules` is not used again.
            (*route)["rule_set"] = _ruleSetEntries(split->ruleSetTags);
        }
        if (split->directByDefault) {
            (*route)["final"] = "direct";
        }
    }
    return json::indentedText(config);
}

Json ConfigTransformerService::_ruleSetEntries(const std::vector<QString>& tags) const {
    // Throwing here, rather than returning paths that do not exist, makes transformConfig return
    // the configuration unpatched.
    if (!_srsDirectory) {
        throw std::logic_error("the rule-set folder is not known before initSrs has run");
    }
    const std::vector<RuleSetRow> rows = rawRuleSet();
    Json entries = Json::array();
    // Keeps the order of `tags`; a tag with no built-in set is dropped, and a tag listed twice
    // gives two entries.
    for (const QString& tag : tags) {
        for (const RuleSetRow& row : rows) {
            if (row.data.tag == tag) {
                RuleSetData entry = row.data;
                entry.path = *_srsDirectory + u'/' + row.data.path;
                entries.push_back(entry.toJson());
                break;
            }
        }
    }
    return entries;
}

std::vector<RuleSetRow> ConfigTransformerService::rawRuleSet() {
    std::vector<RuleSetRow> rows;
    rows.reserve(kBuiltInRuleSets.size());
    for (const BuiltInRuleSet& set : kBuiltInRuleSets) {
        rows.push_back({QString::fromLatin1(set.icon),
                        QString::fromLatin1(set.name),
                        {QString::fromLatin1(set.tag), QStringLiteral("local"),
                         QStringLiteral("binary"), QString::fromLatin1(set.file)}});
    }
    return rows;
}

QCoro::Task<> ConfigTransformerService::initSrs() {
    const QString folder = ClashCoreConst::appSupportPath();
    // Set before anything can fail, so even after a RuleSetCopyError the routes point at this
    // folder, where earlier copies may already lie.
    _srsDirectory = folder;
    if (!ensurePrivateDir(folder)) {
        throw RuleSetCopyError(QStringLiteral("the rule-set folder \"%1\" could not be created")
                                   .arg(folder)
                                   .toStdString());
    }
    for (const RuleSetRow& row : rawRuleSet()) {
        // Copies run one after another and the first throw ends the loop; the body never suspends,
        // so the task finishes before its first co_await returns.
        copyAsset(_assetRoot + kSrsAssetFolder + row.data.path, folder + u'/' + row.data.path);
    }
    co_return;
}

void ConfigTransformerService::applyMacosTun(Json& tun, const Json& configuration,
                                             const std::optional<QString>& backendHost) {
    // Removes the options that the macOS device setup replaces, so that only route-all controls
    // the routing.
    tun["device-id"] = kTunDeviceId;
    tun["route-all"] = true;
    tun.erase("auto-route");
    tun.erase("auto-detect-interface");
    tun.erase("stack");
    const QStringList excludes = collectTunRouteExcludes(configuration, backendHost);
    // When nothing qualifies, any "route-exclude-address" already in the section is left as it
    // was.
    if (!excludes.isEmpty()) {
        Json addresses = Json::array();
        for (const QString& address : excludes) {
            addresses.push_back(json::toUtf8(address));
        }
        tun["route-exclude-address"] = std::move(addresses);
    }
}

QStringList ConfigTransformerService::collectTunRouteExcludes(
    const Json& configuration, const std::optional<QString>& backendHost) {
    QStringList excludes;
    QSet<QString> seen;
    const auto add = [&](const QString& address) {
        if (isIpv4(address)) {
            const QString exclude = address + QStringLiteral("/32");
            if (!seen.contains(exclude)) {
                seen.insert(exclude);
                excludes.append(exclude);
            }
        }
    };
    const auto proxies = configuration.find("proxies");
    if (proxies != configuration.end() && proxies->is_array()) {
        for (const Json& proxy : *proxies) {
            if (!proxy.is_object()) {
                continue;
            }
            const auto server = proxy.find("server");
            if (server != proxy.end() && server->is_string()) {
                add(json::fromUtf8(server->get<std::string>()));
            }
        }
    }
    if (backendHost) {
        add(*backendHost);
    }
    return excludes;
}

bool ConfigTransformerService::isIpv4(const QString& text) {
    int parts = 0;
    for (const QStringView part : QStringView(text).tokenize(u'.')) {
        // Stops at a fifth part; empty parts such as in "1..2.3" and parts longer than three
        // characters fail.
        if (++parts > 4 || part.isEmpty() || part.size() > 3) {
            return false;
        }
        const auto value = parseDecimalInteger(part);
        if (!value || *value < 0 || *value > 255) {
            return false;
        }
    }
    return parts == 4;
}

}  // namespace tolvex
