/*
 * Chooses which backend base URL the app uses from a list the build supplies. All state lives in
 * one static ResolverState. initialize() restores a cached choice and starts a race. race() lets
 * one sweep run at a time and throttles new ones. _sweep() probes all candidates at once and takes
 * the first healthy answer, and _adopt() saves it and tells listeners when it changed. The
 * ForTesting setters swap in a clock, a prober and a cache.
 */
#include "services/api_endpoint_resolver.h"

#include <exception>
#include <memory>

#include "common/app_logger.h"
#include "common/error_text.h"
#include "common/json_reader.h"
#include "common/preferences_store.h"
#include "common/shared_result.h"
#include "http/http_client.h"

#ifndef TOLVEX_API_ENDPOINTS
#error "TOLVEX_API_ENDPOINTS (the backend's base URLs, comma-separated) comes from the build"
#endif

namespace tolvex {
namespace {

using RaceResult = SharedResult<std::optional<QString>>;

QStringList builtInCandidates() {
    // Empty entries are skipped, so "a,,b," yields two candidates; an empty macro yields none.
    return QString::fromUtf8(TOLVEX_API_ENDPOINTS).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

struct ResolverState {
    QStringList candidates = builtInCandidates();
    // value(0) gives an empty string when there are no candidates.
    QString current = candidates.value(0);
    std::vector<ApiEndpointResolver::Listener> listeners;
    // Present while a sweep runs, so callers arriving meanwhile share its result.
    std::optional<RaceResult> raceInFlight;
    // Absent until the first race ends, so the first race is never throttled.
    std::optional<std::chrono::system_clock::time_point> lastRaceEnd;
    ApiEndpointResolver::Clock clock;
    ApiEndpointResolver::Prober prober;
    ApiEndpointResolver::LoadCached loadCached;
    ApiEndpointResolver::SaveCached saveCached;
};

ResolverState& state() {
    static ResolverState resolver;
    return resolver;
}

std::chrono::system_clock::time_point now() {
    return state().clock ? state().clock() : std::chrono::system_clock::now();
}

// Ends a race whatever its sweep yields: the race is no longer in flight, and the throttling
// windows count from now.
QCoro::Task<> finishRace(QCoro::Task<std::optional<QString>> sweep, RaceResult result) {
    std::optional<QString> winner;
    try {
        winner = co_await std::move(sweep);
    } catch (...) {
        // A sweep logs its own failures; whatever else escapes it leaves no winner.
    }
    // Both steps come before complete(), so that when waiters resume, the race is already over and
    // throttling counts from its end.
    state().raceInFlight.reset();
    state().lastRaceEnd = now();
    result.complete(std::move(winner));
}

}  // namespace

QCoro::Task<> ApiEndpointResolver::initialize() {
    QString cached;
    try {
        // Named, not a temporary of the co_await: g++ 12 mishandles temporaries of a
        // conditional expression there.
        QCoro::Task<QString> read = state().loadCached ? state().loadCached() : _loadFromPrefs();
        cached = co_await std::move(read);
    } catch (...) {
        _log(QStringLiteral("failed to read cached API endpoint: ") +
                 errorText(std::current_exception()),
             true);
    }
    // A cached URL no longer among the candidates is ignored, so the first built-in candidate
    // stays current.
    if (!cached.isEmpty() && state().candidates.contains(cached)) {
        state().current = cached;
        _log(QStringLiteral("restored cached API endpoint: ") + cached);
    }
    // Starts a race without awaiting it; initialize() completes while the probes are still
    // running.
    race();
}

QCoro::Task<std::optional<QString>> ApiEndpointResolver::race(RaceOptions options) {
    ResolverState& resolver = state();
    // A caller during a race shares that race's result whatever its options, including its exclude
    // set.
    if (resolver.raceInFlight) {
        return resolver.raceInFlight->wait();
    }
    if (resolver.lastRaceEnd) {
        const auto elapsed = now() - *resolver.lastRaceEnd;
        const std::chrono::seconds window = options.force ? kForcedRaceWindow : kRaceWindow;
        // A negative elapsed time, from a clock set back, does not throttle; a throttled call gets
        // an already completed empty result and probes nothing.
        if (elapsed >= elapsed.zero() && elapsed < window) {
            return RaceResult::completed(std::nullopt).wait();
        }
    }
    RaceResult result;
    // Recorded before the sweep starts, so any call made while it runs joins it instead of
    // starting another.
    resolver.raceInFlight = result;
    finishRace(_sweep(std::move(options.exclude)), result);
    return result.wait();
}

QStringList ApiEndpointResolver::candidates() {
    return state().candidates;
}

QString ApiEndpointResolver::current() {
    return state().current;
}

void ApiEndpointResolver::addListener(Listener listener) {
    state().listeners.push_back(std::move(listener));
}

bool ApiEndpointResolver::isHealthyProbeBody(const Json& body) {
    // A text body is read here; a JSON one is looked at where it is, not copied.
    Json read;
    // A text body that is not valid JSON is unhealthy; any other exception from readJson
    // propagates.
    if (body.is_string()) {
        try {
            read = readJson(body.get_ref<const std::string&>());
        } catch (const JsonReadError&) {
            return false;
        }
    }
    const Json& value = body.is_string() ? read : body;
    if (!value.is_object()) {
        return false;
    }
    const auto code = value.find("code");
    // Example: {"code":0,"data":{"ip":"x"}} is healthy; "code":"0", a missing data object or an ip
    // of spaces is not.
    if (code == value.end() || !code->is_number() || *code != 0) {
        return false;
    }
    const auto data = value.find("data");
    if (data == value.end() || !data->is_object()) {
        return false;
    }
    const auto ip = data->find("ip");
    return ip != data->end() && ip->is_string() &&
           !QString::fromStdString(ip->get<std::string>()).trimmed().isEmpty();
}

QCoro::Task<std::optional<QString>> ApiEndpointResolver::_sweep(QSet<QString> exclude) {
    QStringList taken;
    for (const QString& candidate : state().candidates) {
        if (!exclude.contains(candidate)) {
            taken.append(candidate);
        }
    }
    // With every candidate excluded, the sweep returns no winner without probing or logging.
    if (taken.isEmpty()) {
        co_return std::nullopt;
    }
    // The first healthy probe decides; the last unhealthy one decides when none was healthy.
    RaceResult decided;
    // Counts the probes not yet ended and is shared by all of them, so the last one to end knows
    // it is last.
    auto unfinished = std::make_shared<qsizetype>(taken.size());
    // The values are parameters, not captures: a coroutine's parameters are copied into its frame,
    // while a lambda's captures die with the lambda object when this loop iteration ends.
    auto probe = [](QString candidate, RaceResult decided,
                    std::shared_ptr<qsizetype> unfinished) -> QCoro::Task<> {
        bool healthy = false;
        try {
            QCoro::Task<bool> probing = state().prober ? state().prober(candidate, kProbeTimeout)
                                                       : _httpProbe(candidate, kProbeTimeout);
            healthy = co_await std::move(probing);
        } catch (...) {
            _log(QStringLiteral("probe threw for %1: %2")
                     .arg(candidate, errorText(std::current_exception())));
        }
        // Example: with three candidates of which only the second is healthy, the second completes
        // the result. With none healthy, the third to end takes the count from 1 to 0 and
        // completes it with no winner.
        --*unfinished;
        if (healthy) {
            decided.complete(candidate);
        } else if (*unfinished == 0) {
            decided.complete(std::nullopt);
        }
    };
    for (const QString& candidate : taken) {
        // Every probe starts before any is awaited, so they run concurrently and the fastest
        // healthy one wins.
        probe(candidate, decided, unfinished);
    }
    const std::optional<QString> winner = co_await decided.wait();
    if (!winner) {
        _log(QStringLiteral("all %1 API endpoints unreachable, staying on %2")
                 .arg(taken.size())
                 .arg(state().current));
        co_return std::nullopt;
    }
    // The winner is adopted before the race completes, so waiters already see current updated.
    co_await _adopt(*winner);
    co_return winner;
}

QCoro::Task<> ApiEndpointResolver::_adopt(QString url) {
    // Compared before the assignment, so re-winning the current endpoint notifies no one.
    const bool changed = url != state().current;
    state().current = url;
    try {
        // The choice is saved even when unchanged; a failed save is logged and does not undo the
        // switch.
        QCoro::Task<> save = state().saveCached ? state().saveCached(url) : _saveToPrefs(url);
        co_await std::move(save);
    } catch (...) {
        _log(QStringLiteral("failed to persist API endpoint %1: %2")
                 .arg(url, errorText(std::current_exception())),
             true);
    }
    if (!changed) {
        co_return;
    }
    _log(QStringLiteral("switched API endpoint to ") + url);
    // A copy, so a listener that adds listeners while being called does not disturb this loop; a
    // throwing listener is logged and the rest still run.
    const std::vector<Listener> listeners = state().listeners;
    for (const Listener& listener : listeners) {
        try {
            listener(url);
        } catch (...) {
            _log(QStringLiteral("endpoint listener failed: ") + errorText(std::current_exception()),
                 true);
        }
    }
}

// Healthy only when /v1/geoIp answers 200 with a body isHealthyProbeBody accepts; timeouts and
// transport failures count as unhealthy.
QCoro::Task<bool> ApiEndpointResolver::_httpProbe(QString url, std::chrono::milliseconds timeout) {
    // A client of its own: no authorisation, no failover, no retries, every status an answer.
    HttpClient client({.baseUrl = url,
                       .connectTimeout = timeout,
                       .sendTimeout = timeout,
                       .receiveTimeout = timeout,
                       .replyBound = reply_bounds::kRecord,
                       .acceptEveryStatus = true});
    bool healthy = false;
    try {
        const HttpResponse response =
            co_await client.fetch(HttpRequestOptions::get(QStringLiteral("/v1/geoIp")));
        healthy = response.status == 200 && isHealthyProbeBody(response.body);
    } catch (const HttpFailure&) {
        // Any failure makes the endpoint unhealthy.
    }
    // Aborts anything still pending on the client before it leaves scope with this coroutine.
    client.abortAll();
    co_return healthy;
}

QCoro::Task<QString> ApiEndpointResolver::_loadFromPrefs() {
    // A missing key gives an empty string, which initialize() treats as no cached choice.
    co_return PreferencesStore::instance()
        .getString(QString::fromLatin1(kPreferenceKey))
        .value_or(QString());
}

QCoro::Task<> ApiEndpointResolver::_saveToPrefs(QString url) {
    PreferencesStore& store = PreferencesStore::instance();
    store.setString(QString::fromLatin1(kPreferenceKey), url);
    // Flushed at once, so the choice survives an exit right after a switch.
    store.flush();
    co_return;
}

void ApiEndpointResolver::_log(const QString& text, bool isError) {
    try {
        AppLogger::http(QStringLiteral("[api-endpoint] ") + text,
                        isError ? AppLogLevel::warn : AppLogLevel::info);
    } catch (...) {
        // Logging never fails the resolver.
    }
}

void ApiEndpointResolver::setCandidatesForTesting(QStringList candidates) {
    state().candidates = std::move(candidates);
    // current restarts at the first new candidate, or empty when the list is empty.
    state().current = state().candidates.value(0);
}

void ApiEndpointResolver::setClockForTesting(Clock clock) {
    state().clock = std::move(clock);
}

void ApiEndpointResolver::setProberForTesting(Prober prober) {
    state().prober = std::move(prober);
}

void ApiEndpointResolver::setCacheForTesting(LoadCached load, SaveCached save) {
    state().loadCached = std::move(load);
    state().saveCached = std::move(save);
}

void ApiEndpointResolver::resetForTesting() {
    // Replaces everything, including listeners, hooks, the in-flight race and the throttle time;
    // candidates are reread from the build.
    state() = ResolverState();
}

}  // namespace tolvex
