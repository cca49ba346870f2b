/*
 * Decides whether a failed send may be retried and, if so, waits the policy's delay and sends the
 * request again through the client. The retry's response comes back as a resolved step, its
 * failure as the next step. The attempt count rides in the request's extra under kAttemptKey, so a
 * retry's own failure, meeting this interceptor again in the client's chain, sees the raised count
 * and stops at the policy's limit.
 */
#include "http/retry_interceptor.h"

#include <qcoro/qcorotimer.h>

#include "common/app_logger.h"

namespace tolvex {

std::set<int> RetryPolicy::transientStatuses() {
    return {408, 429, 440, 460, 499, 500, 502, 503, 504,
            520, 521, 522, 523, 524, 525, 527, 598, 599};
}

RetryInterceptor::RetryInterceptor(HttpClient& client, RetryPolicy policy)
    : _client(client), _policy(std::move(policy)) {}

bool RetryInterceptor::isRetryable(const HttpFailure& failure) const {
    switch (failure.kind()) {
        case HttpFailureKind::cancelled:
            return false;
        case HttpFailureKind::badResponse: {
            const std::optional<int> status = failure.status();
            // A bad response without a status is retried; one with a status is retried only when
            // the policy lists that status.
            return !status || _policy.statuses.contains(*status);
        }
        case HttpFailureKind::unknown:
            // Unknown failures are retried unless isUnreadableAnswer says the answer failed to
            // parse.
            return !isUnreadableAnswer(failure);
        default:
            return true;
    }
}

QCoro::Task<ErrorStep> RetryInterceptor::onError(HttpFailure failure) {
    // An absent mark reads as 0, so a first failure is attempt 0.
    const int attempt = failure.request().extra.value(QString::fromLatin1(kAttemptKey)).toInt();
    // With retries at 3, attempts 0, 1 and 2 retry and attempt 3 passes the failure on. An empty
    // delay list turns retrying off altogether.
    if (attempt >= _policy.retries || _policy.delays.empty() || !isRetryable(failure)) {
        co_return ErrorStep::next(std::move(failure));
    }
    HttpRequestOptions options = failure.request();
    options.extra.insert(QString::fromLatin1(kAttemptKey), attempt + 1);
    // The index clamps to the last delay: with delays of 1 s, 2 s and 3 s and retries at 5,
    // attempt 4 waits 3 s.
    const auto delay = _policy.delays.at(std::min<std::size_t>(attempt, _policy.delays.size() - 1));
    AppLogger::http(QStringLiteral("retry %1/%2 of %3 %4 in %5 ms after %6")
                        .arg(attempt + 1)
                        .arg(_policy.retries)
                        .arg(QString::fromLatin1(options.method), options.path)
                        .arg(delay.count())
                        .arg(toString(failure.kind())),
                    AppLogLevel::debug);
    if (_policy.sleep) {
        co_await _policy.sleep(delay);
    } else {
        co_await QCoro::sleepFor(delay);
    }
    // A retry that fails replaces the original failure, so later interceptors see the latest
    // error. Exceptions of other types are not caught here.
    try {
        co_return ErrorStep::resolve(co_await _client.fetch(std::move(options)));
    } catch (HttpFailure& retryFailure) {
        failure = std::move(retryFailure);
    }
    co_return ErrorStep::next(std::move(failure));
}

}  // namespace tolvex
