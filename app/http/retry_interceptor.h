#pragma once

#include <chrono>
#include <functional>
#include <set>
#include <vector>

#include "http/http_client.h"
#include "http/http_interceptor.h"

namespace tolvex {

// Sends a failed request again through the same client (so through every interceptor again)
// when the failure looks transient. The count of retries travels in the request's marks, so a
// request that is replayed elsewhere keeps it: retries and replays never multiply.
struct RetryPolicy {
    // The statuses of transient answers: time-outs, throttling and the gateways' and proxies'.
    static std::set<int> transientStatuses();

    int retries = 3;
    // Before retry 1, 2, 3, ...; the last delay serves for any further retry.
    std::vector<std::chrono::milliseconds> delays{std::chrono::seconds(1), std::chrono::seconds(2),
                                                  std::chrono::seconds(3)};
    std::set<int> statuses = transientStatuses();
    // How a delay is waited; a timer on the event loop when unset (tests pass their own).
    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;
};

class RetryInterceptor : public HttpInterceptor {
public:
    // The mark that counts the retries of a request.
    static constexpr const char* kAttemptKey = "retry_attempt";

    // The client must outlive the interceptor, which it owns.
    explicit RetryInterceptor(HttpClient& client, RetryPolicy policy = {});

    QCoro::Task<ErrorStep> onError(HttpFailure failure) override;

    // Whether `failure` may be retried at all, whatever the count: bad responses of the listed
    // statuses (or without one), time-outs, certificate and connection failures and the
    // catch-all kind, but never a cancelled request or an answer that failed to parse.
    bool isRetryable(const HttpFailure& failure) const;

private:
    HttpClient& _client;
    RetryPolicy _policy;
};

}  // namespace tolvex
