#pragma once

#include <chrono>
#include <memory>

#include <QString>
#include <qcoro/qcorotask.h>

#include "common/json.h"
#include "http/api_error.h"
#include "http/http_client.h"
#include "http/reply_bound.h"
#include "http/retry_interceptor.h"
#include "model/base_resp.h"
#include "model/json_fields.h"
#include "model/json_type_error.h"

namespace tolvex {

// What the backend client is built with; tests shorten the waits.
struct AppHttpTuning {
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(10)};
    std::chrono::milliseconds sendTimeout{std::chrono::seconds(10)};
    std::chrono::milliseconds receiveTimeout{std::chrono::seconds(10)};
    RetryPolicy retry;
};

// The one client of the service's backend. It sends JSON to the resolver's current endpoint
// (and follows it when the resolver adopts another), through the authorisation, failover and
// retry interceptors, and unwraps the backend's envelope.
//
// Failures reach callers in two forms:
// - ApiError with the text to show: an envelope whose "code" is not 0 (its "msg", or the empty
//   text), or a request that failed after failover and retries (the answer's "msg", else the
//   answer's text, else what went wrong on the way). Failed requests are logged; envelopes
//   are not.
// - JsonTypeError for an answer of the wrong shape: not a JSON object, "code" or "msg" of the
//   wrong type, or "data" that is not the record asked for (absent data included).
class AppHttp {
public:
    static AppHttp& getInstance();

    // POST `path` with `data` (an empty JSON object when none is given) and yield the
    // envelope's data as T: a record registered with JsonConverterRegistry, or Json for the
    // data as it came (null when absent). `replayable` lets failover replay the request on
    // another endpoint. An answer beyond `bound` fails as unreadable.
    template <typename T>
    QCoro::Task<T> post(QString path, Json data = Json::object(), bool replayable = false,
                        ReplyBound bound = reply_bounds::kRecord) {
        HttpRequestOptions request = HttpRequestOptions::post(path, std::move(data));
        request.replyBound = bound;
        _withReplayable(request, replayable);
        HttpResponse response =
            co_await _send(std::move(request), QStringLiteral("POST request failed: "));
        co_return _unwrap<T>(std::move(response.body));
    }

    // GET `path` and yield the envelope's data as T, as post() does.
    template <typename T>
    QCoro::Task<T> get(QString path, ReplyBound bound = reply_bounds::kRecord) {
        HttpRequestOptions request = HttpRequestOptions::get(path);
        request.replyBound = bound;
        HttpResponse response =
            co_await _send(std::move(request), QStringLiteral("GET request failed: "));
        co_return _unwrap<T>(std::move(response.body));
    }

    // POST and yield the decoded answer as it came, with no envelope check.
    QCoro::Task<Json> postRaw(QString path, Json data, bool replayable = false,
                              ReplyBound bound = reply_bounds::kRecord);

    // GET and yield the whole answer. Nothing is mapped or logged: a failed request throws the
    // client's HttpFailure.
    QCoro::Task<HttpResponse> rawGet(QString path, ReplyBound bound = reply_bounds::kRecord);

    const QString& baseUrl() const;

    // Test seams: the tuning of the next instance built, and dropping the instance (the
    // resolver's listener of a dropped instance does nothing).
    static void setTuningForTesting(AppHttpTuning tuning);
    static void resetForTesting();

    ~AppHttp();

private:
    AppHttp();

    static void _withReplayable(HttpRequestOptions& request, bool replayable);
    static QString _extractErrorMessage(const HttpFailure& failure);
    // Sends through the chain; a failed request is logged as `failureLine` and the path, and
    // becomes an ApiError.
    QCoro::Task<HttpResponse> _send(HttpRequestOptions request, QString failureLine);

    template <typename T>
    static T _unwrap(Json body) {
        if (!body.is_object()) {
            throw JsonTypeError({}, "an object", json::typeName(body));
        }
        BaseResp<T> envelope = BaseResp<T>::fromJson(std::move(body));
        if (!envelope.isSuccess()) {
            throw ApiError(envelope.msg.value_or(QString()));
        }
        if constexpr (std::is_same_v<T, Json>) {
            return std::move(envelope.data).value_or(Json());
        } else {
            if (!envelope.data) {
                throw JsonTypeError("data", "an object", "null");
            }
            return std::move(*envelope.data);
        }
    }

    // Shared with the requests in flight and watched by the resolver's listener.
    std::shared_ptr<HttpClient> _client;
};

}  // namespace tolvex
