#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/json.h"

namespace tolvex {

// Which of the backend's base URLs requests go to. The candidates are a build setting
// (TOLVEX_API_ENDPOINTS, HTTPS origins in priority order); the last one adopted is kept in the
// preferences under "api_endpoint_last_good" and restored at start-up.
//
// A race probes every candidate at once (GET "/v1/geoIp", 6 s each) and adopts the first that
// answers healthy. A race in flight is shared by every caller; a new one is refused within 60 s
// of the end of the last (5 s when forced), so a burst of failing requests costs one race.
// Nothing here throws to its caller: failures are logged under "[api-endpoint] " and swallowed.
// For the event loop's thread only.
class ApiEndpointResolver {
public:
    using Listener = std::function<void(const QString& baseUrl)>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // Whether the endpoint at the base URL is healthy, within the time-out.
    using Prober = std::function<QCoro::Task<bool>(QString baseUrl, std::chrono::milliseconds)>;
    // The stored last good endpoint, the empty text when none is stored.
    using LoadCached = std::function<QCoro::Task<QString>()>;
    using SaveCached = std::function<QCoro::Task<>(QString baseUrl)>;

    struct RaceOptions {
        // Candidates not to probe.
        QSet<QString> exclude;
        // Asked for by a failed request: throttled for 5 s instead of 60 s.
        bool force = false;
    };

    static constexpr const char* kPreferenceKey = "api_endpoint_last_good";
    static constexpr std::chrono::seconds kProbeTimeout{6};
    static constexpr std::chrono::seconds kRaceWindow{60};
    static constexpr std::chrono::seconds kForcedRaceWindow{5};

    ApiEndpointResolver() = delete;

    // Start-up: makes the stored endpoint current when it is one of the candidates, then starts
    // the first race without waiting for it.
    static QCoro::Task<> initialize();

    // The adopted winner, or none when no race ran (throttled), no candidate was healthy or
    // every candidate was excluded. A race in flight is returned as it is, whatever `options`.
    static QCoro::Task<std::optional<QString>> race(RaceOptions options);
    static QCoro::Task<std::optional<QString>> race() { return race(RaceOptions{}); }

    static QStringList candidates();
    static QString current();
    // Called with the new base URL, in registration order, whenever another endpoint is
    // adopted. Listeners are never removed.
    static void addListener(Listener listener);

    // A probe answer is healthy when it is a JSON object (or a text holding one) whose "code"
    // is the number 0 and whose "data" object has an "ip" that is not blank.
    static bool isHealthyProbeBody(const Json& body);

    // Test seams; the product uses the defaults. Setting the candidates makes the first one
    // current. resetForTesting() brings back every default and forgets listeners and races.
    static void setCandidatesForTesting(QStringList candidates);
    static void setClockForTesting(Clock clock);
    static void setProberForTesting(Prober prober);
    static void setCacheForTesting(LoadCached load, SaveCached save);
    static void resetForTesting();

private:
    static QCoro::Task<std::optional<QString>> _sweep(QSet<QString> exclude);
    static QCoro::Task<> _adopt(QString url);
    static QCoro::Task<bool> _httpProbe(QString url, std::chrono::milliseconds timeout);
    static QCoro::Task<QString> _loadFromPrefs();
    static QCoro::Task<> _saveToPrefs(QString url);
    static void _log(const QString& text, bool isError = false);
};

}  // namespace tolvex
