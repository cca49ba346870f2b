#pragma once

#include <variant>

#include <qcoro/qcorotask.h>

#include "http/http_failure.h"
#include "http/http_request_options.h"
#include "http/http_response.h"

namespace tolvex {

// How an interceptor ends the error step: pass a failure on to the next interceptor (the same
// one or another), or resolve the request with a response, which skips the rest and makes the
// request succeed with it.
class ErrorStep {
public:
    static ErrorStep next(HttpFailure failure) { return ErrorStep(std::move(failure)); }
    static ErrorStep resolve(HttpResponse response) { return ErrorStep(std::move(response)); }

    bool isResolved() const { return std::holds_alternative<HttpResponse>(_outcome); }
    HttpResponse& response() { return std::get<HttpResponse>(_outcome); }
    HttpFailure& failure() { return std::get<HttpFailure>(_outcome); }

private:
    explicit ErrorStep(std::variant<HttpFailure, HttpResponse> outcome)
        : _outcome(std::move(outcome)) {}

    std::variant<HttpFailure, HttpResponse> _outcome;
};

// One link of an HttpClient's chain. The request steps run in order before every send
// (retries and replays included); the error steps run in order after every failed send.
class HttpInterceptor {
public:
    virtual ~HttpInterceptor() = default;

    // The options to send; the default passes them on unchanged.
    virtual QCoro::Task<HttpRequestOptions> onRequest(HttpRequestOptions options) {
        co_return options;
    }
    // The default passes the failure on unchanged.
    virtual QCoro::Task<ErrorStep> onError(HttpFailure failure) {
        co_return ErrorStep::next(std::move(failure));
    }
};

}  // namespace tolvex
