/*
 * Sets up the app's surroundings before it starts. The demo script is read from the fixtures and
 * served by a two-port backend: port 0 is the app's API, port 1 answers all three IP services.
 * Guest answers replace the script's sign-in and user routes until acceptEmailSignIn() puts the
 * script's own answers back. Each scriptNodeConfig() picks a new controller port for later node
 * configurations. The test seams point the API resolver, IP lookups, core library and core timing
 * at these parts, and the helper socket path lies in an empty directory.
 */
#include "e2e/app_environment.h"

#include <stdexcept>

#include <QDir>
#include <QFile>

#include "channel/clashrust_ffi.h"
#include "channel/mac_helper_client.h"
#include "fixture_paths.h"
#include "road/road_backend.h"
#include "services/api_endpoint_resolver.h"
#include "support/core_client_seams.h"
#include "support/free_port.h"
#include "support/stand_in_core.h"
#include "utils/ip_util/ip_utils.h"

namespace tolvex::test {
namespace {

using stand_in_script::envelope;
using stand_in_script::route;

// Throws when the parsed script is not an object with "routes", so a missing or unreadable file
// stops the constructor.
StandInJson demoScript() {
    const QByteArray text = readFile(QString::fromUtf8(fixtures::sourceDir) +
                                     QStringLiteral("/fixtures/stand_in_backend/demo_script.json"));
    StandInJson script = StandInJson::parse(text.toStdString(), nullptr, false);
    if (!script.is_object() || !script.contains("routes")) {
        throw std::runtime_error("the demo's backend script cannot be read");
    }
    return script;
}

// The demo's answer on `path`, which holds the registered account.
StandInJson demoRoute(const StandInJson& script, const char* method, const char* path) {
    // The first entry matching both path and method wins; no match throws.
    for (const StandInJson& entry : script.at("routes")) {
        if (entry.value("path", "") == path && entry.value("method", "") == method) {
            return entry;
        }
    }
    throw std::runtime_error(std::string("the demo's script has no ") + method + " " + path);
}

constexpr char kLogin[] = "/v1/user/login";
constexpr char kUser[] = "/v1/user";

}  // namespace

// _home is declared before _configHome, so the home path exists when XDG_CONFIG_HOME is pointed
// under it.
AppEnvironment::AppEnvironment(Options options)
    : _configHome("XDG_CONFIG_HOME", (_home.home() + QStringLiteral("/.config")).toUtf8()),
      _userServices(std::move(options.networkServices)),
      _backend(demoScript(), 2) {
    _networksetup.setServices(_userServices);
    const quint16 api = _backend.ports()[0];
    // Guest answers on login and user until acceptEmailSignIn() replaces them.
    _backend.route(api, route("POST", kLogin, {envelope(RoadBackend::guestUser())}));
    _backend.route(api, route("GET", kUser, {envelope(RoadBackend::guestUser())}));
    scriptNodeConfig();

    // All three IP services share port 1's origin.
    const QUrl services(StandInProgram::origin(_backend.ports()[1]));
    IpUtils::setServiceUrlsForTesting({.ipApiCo = services, .geoIp = services, .ipApi = services});
    ApiEndpointResolver::setCandidatesForTesting({StandInProgram::origin(api)});
    ClashrustFfi::setLibraryDirForTesting(standInCoreDir());
    ClashCoreClient::setTimingForTesting(options.timing);
    // No helper answers: the core runs in the app.
    useHelperAt(_noHelper.filePath(QStringLiteral("helper.sock")));
}

AppEnvironment::~AppEnvironment() = default;

QString AppEnvironment::preferencesPath() const {
    return _home.home() + QStringLiteral("/.config/com.tolvex/Tolvex.conf");
}

// A fresh free port on each call; later node-config answers name it, and lastControllerPort()
// reports it.
void AppEnvironment::scriptNodeConfig() {
    _controllerPort = freeLoopbackPort();
    _backend.route(_backend.ports()[0],
                   route("POST", road_paths::nodeConfig,
                         {envelope({{"config", RoadBackend::nodeConfig(_controllerPort)}})}));
}

// Reads the script again and routes its login and user answers over the guest ones.
void AppEnvironment::acceptEmailSignIn() {
    const StandInJson script = demoScript();
    const quint16 api = _backend.ports()[0];
    _backend.route(api, demoRoute(script, "POST", kLogin));
    _backend.route(api, demoRoute(script, "GET", kUser));
}

QList<RecordedRequest> AppEnvironment::requestsTo(const QByteArray& path) const {
    return _backend.requestsTo(_backend.ports()[0], path);
}

}  // namespace tolvex::test
