/*
 * Decides whether a failed backend request points at its endpoint and, if so, forces the resolver
 * to race candidates on other origins and replays the request once on the winner.
 * isEndpointLevelFailure filters the failures, and _isReplaySafe gates replays by method, mark or
 * kind. _originOf reduces a URL to its scheme, host and any non-default port, so endpoints that
 * share an origin count as one. A replay carries kReplayedKey, so its own failure passes on
 * without another race.
 */
#include "http/api_failover_interceptor.h"

#include <QUrl>

#include "services/api_endpoint_resolver.h"

namespace tolvex {

bool ApiFailoverInterceptor::isEndpointLevelFailure(const HttpFailure& failure) {
    switch (failure.kind()) {
        case HttpFailureKind::connectionTimeout:
        case HttpFailureKind::sendTimeout:
        case HttpFailureKind::receiveTimeout:
        case HttpFailureKind::badCertificate:
        case HttpFailureKind::connectionError:
            return true;
        case HttpFailureKind::badResponse: {
            const std::optional<int> status = failure.status();
            // Only a known status counts, so a badResponse that has no status is not
            // endpoint-level.
            return status && (*status == 451 || (*status >= 520 && *status <= 527));
        }
        case HttpFailureKind::cancelled:
            return false;
        case HttpFailureKind::unknown:
            // An unknown failure counts only when the network layer threw or the answer could not
            // be read.
            return failure.cause() == HttpFailureCause::exception || isUnreadableAnswer(failure);
    }
    return false;
}

QCoro::Task<ErrorStep> ApiFailoverInterceptor::onError(HttpFailure failure) {
    // Replays are skipped here, so one failure leads to at most one race and one replay.
    if (!isEndpointLevelFailure(failure) ||
        failure.request().hasMark(QString::fromLatin1(kReplayedKey))) {
        co_return ErrorStep::next(std::move(failure));
    }
    const QString origin = _originOf(failure.request().url().toString());
    // Named, not a braced temporary of the co_await: g++ 12 destroys those twice.
    ApiEndpointResolver::RaceOptions forced{.exclude = _candidatesWithOrigin(origin),
                                            .force = true};
    const std::optional<QString> raced = co_await ApiEndpointResolver::race(std::move(forced));
    // When the race yields nothing, the resolver's current endpoint is compared instead.
    const QString winner = raced.value_or(ApiEndpointResolver::current());
    // The same origin means the race found nowhere new to send the request.
    if (_originOf(winner) == origin || !_isReplaySafe(failure)) {
        co_return ErrorStep::next(std::move(failure));
    }
    HttpRequestOptions replay = failure.request();
    replay.baseUrl = winner;
    replay.extra.insert(QString::fromLatin1(kReplayedKey), true);
    try {
        co_return ErrorStep::resolve(co_await _client.fetch(std::move(replay)));
    } catch (HttpFailure& replayFailure) {
        // The replay's HttpFailure replaces the first one, so later interceptors see the newest
        // failure.
        failure = std::move(replayFailure);
    } catch (...) {
        // Not a failure of the request itself: the first failure stands.
    }
    co_return ErrorStep::next(std::move(failure));
}

bool ApiFailoverInterceptor::_isReplaySafe(const HttpFailure& failure) {
    const QByteArray method = failure.request().method.toUpper();
    return method == "GET" || method == "HEAD" || method == "OPTIONS" ||
           failure.request().hasMark(QString::fromLatin1(kReplayableKey)) ||
           failure.kind() == HttpFailureKind::connectionTimeout;
}

QSet<QString> ApiFailoverInterceptor::_candidatesWithOrigin(const QString& origin) {
    QSet<QString> matching;
    for (const QString& candidate : ApiEndpointResolver::candidates()) {
        if (_originOf(candidate) == origin) {
            matching.insert(candidate);
        }
    }
    return matching;
}

QString ApiFailoverInterceptor::_originOf(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        // A URL that does not parse, or has no host, stands as its own origin and is compared as
        // whole text.
        return url;
    }
    QString origin = parsed.scheme() + QStringLiteral("://") + parsed.host();
    const int defaultPort = parsed.scheme() == QLatin1String("https")  ? 443
                            : parsed.scheme() == QLatin1String("http") ? 80
                                                                       : -1;
    if (parsed.port() != -1 && parsed.port() != defaultPort) {
        origin += QLatin1Char(':') + QString::number(parsed.port());
    }
    return origin;
}

}  // namespace tolvex
