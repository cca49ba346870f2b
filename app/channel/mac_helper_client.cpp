/*
 * Talks to the macOS helper daemon to check availability and to start, stop and query a core,
 * through one process-wide HelperRpcClient built on first use from the current settings.
 * Availability is cached with a time taken from the settings' clock and reused for
 * kAvailabilityLifetime. requireOk turns any reply that is not ok into an exception: HelperRefused
 * for the daemon's exact refusal text, PlainException otherwise. The testing setters replace the
 * whole state, which drops both the client and the cache, so the next request builds a client from
 * the new settings.
 */
#include "channel/mac_helper_client.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "channel/helper_rpc_error.h"
#include "common/app_logger.h"
#include "common/outside_text.h"
#include "model/json_fields.h"

namespace tolvex {
namespace {

struct CachedAvailability {
    bool available = false;
    std::chrono::steady_clock::time_point at;
};

// Settings, the lazily built client and the last availability answer, shared by every call in the
// process.
struct HelperClientState {
    MacHelperClient::Settings settings;
    std::unique_ptr<HelperRpcClient> rpc;
    std::optional<CachedAvailability> cached;
};

HelperClientState& state() {
    static HelperClientState s;
    return s;
}

// What resetForTesting goes back to.
MacHelperClient::Settings& defaults() {
    static MacHelperClient::Settings settings;
    return settings;
}

// Builds the client from the settings in force at its first use; later changes to settings take
// effect only after the state is replaced.
HelperRpcClient& rpc() {
    HelperClientState& s = state();
    if (!s.rpc) {
        s.rpc = std::make_unique<MacHelperRpcClient>(s.settings.rpc);
    }
    return *s.rpc;
}

// The daemon's answer to a user it does not serve, whole: a core's own failure text may begin
// with "permission denied" too.
const QString kRefusal =
    QStringLiteral("permission denied: only root and the console user may use the helper");

// The message is shortened before the comparison, so a long core failure never matches the refusal
// text.
void requireOk(const HelperRpcResponse& response, const char* defaultError) {
    if (response.ok) {
        return;
    }
    // A core's failure text comes this way, and may be megabytes long.
    const QString message =
        shortenedOutsideText(response.error.value_or(QString::fromLatin1(defaultError)));
    if (message == kRefusal) {
        throw HelperRefused(message);
    }
    throw PlainException(message);
}

}  // namespace

QCoro::Task<bool> MacHelperClient::isAvailable() {
    HelperClientState& s = state();
    const auto now = s.settings.clock();
    // A cached answer is reused while younger than kAvailabilityLifetime by the settings' clock,
    // whether it was yes or no.
    if (s.cached && now - s.cached->at < kAvailabilityLifetime) {
        co_return s.cached->available;
    }
    // Any failed ping, or a reply that is not ok, leaves this false, and that answer is cached
    // too.
    bool available = false;
    try {
        const HelperRpcResponse response =
            co_await rpc().request(QStringLiteral("ping"), Json::object(), std::nullopt);
        available = response.ok;
    } catch (const std::exception& e) {
        // A missing or refused socket only means that no helper is installed.
        const auto* rpcError = dynamic_cast<const HelperRpcError*>(&e);
        // Only errors that are not socket errors are logged, since a socket error just means no
        // helper is installed.
        if (rpcError == nullptr || rpcError->kind() != HelperRpcError::Kind::socket) {
            AppLogger::coreError(QStringLiteral("macOS helper availability check failed"),
                                 QString::fromUtf8(e.what()));
        }
    }
    // Stamped with the time taken before the request, so the lifetime counts from when the check
    // began.
    s.cached = CachedAvailability{available, now};
    co_return available;
}

QCoro::Task<> MacHelperClient::startCore(QString config, QString corePath, QString logPath,
                                         QString workDir, QString run) {
    Json parameters = Json::object();
    parameters["config"] = json::value(config);
    parameters["work_dir"] = json::value(workDir);
    parameters["core_path"] = json::value(corePath);
    // The config file name is fixed, whatever path the config is given.
    parameters["config_path"] = "config.json";
    parameters["log_path"] = json::value(logPath);
    // An empty run is left out of the request entirely.
    if (!run.isEmpty()) {
        parameters["run"] = json::value(run);
    }
    const HelperRpcResponse response =
        co_await rpc().request(QStringLiteral("start"), std::move(parameters), startTimeout());
    requireOk(response, "helper start failed");
}

QCoro::Task<> MacHelperClient::stopCore(std::optional<std::chrono::milliseconds> timeout) {
    const HelperRpcResponse response =
        co_await rpc().request(QStringLiteral("stop"), Json::object(),
                               timeout.value_or(state().settings.stopTimeout));
    requireOk(response, "helper stop failed");
}

QCoro::Task<MacHelperClient::CoreRunning> MacHelperClient::coreRunning() {
    const HelperRpcResponse response =
        co_await rpc().request(QStringLiteral("status"), Json::object(), std::nullopt);
    requireOk(response, "helper status failed");
    // Without an object in "data", running stays null and the call throws below.
    const Json* running = response.data && response.data->is_object()
                              ? json::field(*response.data, "running")
                              : nullptr;
    // Only a plain "no" counts as stopped: a core taken for stopped while it runs keeps its
    // ports, and its TUN, with nobody left to stop it.
    if (running == nullptr || !running->is_boolean()) {
        throw std::runtime_error("the helper's status does not say whether its core runs");
    }
    CoreRunning answer;
    if (const Json* status = json::field(*response.data, "status");
        status != nullptr && status->is_string()) {
        answer.status = json::textOf(*status);
    }
    // A core on its way out still holds its ports, whatever a daemon says of it besides.
    answer.running = running->get<bool>() || answer.status == QLatin1String("stopping");
    if (const Json* error = json::field(*response.data, "error");
        error != nullptr && error->is_string()) {
        answer.error = shortenedOutsideText(json::textOf(*error));
    }
    if (const Json* run = json::field(*response.data, "run"); run != nullptr) {
        // A "run" that is not text becomes empty text, which isRunOf never matches because it
        // requires a non-empty ownRun.
        answer.run = run->is_string() ? json::textOf(*run) : QString();
    }
    if (const Json* uid = json::field(*response.data, "uid");
        uid != nullptr && uid->is_number_unsigned()) {
        answer.uid = static_cast<uid_t>(uid->get<std::uint64_t>());
    }
    co_return answer;
}

bool MacHelperClient::CoreRunning::isRunOf(const QString& ownRun) const {
    // All four must hold: the core runs, ownRun is not empty, its run matches ownRun, and its uid
    // is this process's real user id.
    return running && !ownRun.isEmpty() && run == ownRun && uid == ::getuid();
}

std::chrono::milliseconds MacHelperClient::startTimeout() {
    return state().settings.startTimeout;
}

void MacHelperClient::setForTesting(Settings settings) {
    HelperClientState& s = state();
    // Replacing the whole state also drops the client and the cached availability.
    s = HelperClientState{.settings = std::move(settings)};
}

void MacHelperClient::resetForTesting() {
    setForTesting(defaults());
}

void MacHelperClient::setDefaultsForTesting(Settings settings) {
    // Changes the defaults as well, so a later resetForTesting returns to these settings.
    defaults() = settings;
    setForTesting(std::move(settings));
}

}  // namespace tolvex
