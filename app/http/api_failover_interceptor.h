#pragma once

#include <QSet>
#include <QString>

#include "http/http_client.h"
#include "http/http_interceptor.h"

namespace tolvex {

// Moves the backend client to another endpoint when a request fails in a way that points at
// the endpoint: it asks the resolver for a forced race and, when the winner is another origin
// and the request is safe to send twice, replays it there once through the same client.
class ApiFailoverInterceptor : public HttpInterceptor {
public:
    // Set by the backend client on requests that may be replayed although they are not GET,
    // HEAD or OPTIONS.
    static constexpr const char* kReplayableKey = "api_failover_replayable";
    // Set on a replay, which is never failed over again.
    static constexpr const char* kReplayedKey = "api_failover_replayed";

    // The client must outlive the interceptor, which it owns.
    explicit ApiFailoverInterceptor(HttpClient& client) : _client(client) {}

    QCoro::Task<ErrorStep> onError(HttpFailure failure) override;

    // Time-outs, rejected certificates, connection errors, network exceptions, and the statuses
    // 451 and 520 to 527.
    static bool isEndpointLevelFailure(const HttpFailure& failure);

private:
    static bool _isReplaySafe(const HttpFailure& failure);
    static QSet<QString> _candidatesWithOrigin(const QString& origin);
    static QString _originOf(const QString& url);

    HttpClient& _client;
};

}  // namespace tolvex
