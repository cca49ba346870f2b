#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include <QString>
#include <qcoro/qcorotask.h>

#include "common/json_reader.h"
#include "common/network_managers.h"
#include "http/http_failure.h"
#include "http/http_interceptor.h"
#include "http/http_request_options.h"
#include "http/http_response.h"

namespace tolvex {

// A JSON HTTP client over QNetworkAccessManager with a base URL, three time-outs of its own
// and a chain of interceptors.
//
// Time-outs: connecting (from the start until the server has the first bytes of the request),
// sending (between two pieces of the request body) and receiving (from the sent request to the
// first part of the answer, and between two parts) each run on their own timer. Those restart
// on progress, so a deadline for the whole transfer stands above them: a server that drips an
// endless answer cannot hold a request open. A request that runs out of any of them fails with
// the time-out of the phase it was in, never as cancelled.
//
// Size: an answer longer than its bound (the request's, else the client's) fails as too large
// (`tooLarge`), refused by its Content-Length before any of it is read, or cut off once
// that much has arrived; so does a JSON answer with more values than the bound allows.
//
// Safety: TLS errors are never ignored (a rejected certificate fails the request), and
// redirects are followed only within the same origin, so the request's headers never reach
// another server; a redirect elsewhere fails as a bad response with the redirect's status.
// So does a request redirected more than kMaxRedirects times: each redirect sends it again.
class HttpClient {
public:
    static constexpr qint64 kMaxReplyBytes = 32 * 1024 * 1024;
    static constexpr int kMaxRedirects = 5;

    struct Settings {
        QString baseUrl;
        std::chrono::milliseconds connectTimeout{std::chrono::seconds(10)};
        std::chrono::milliseconds sendTimeout{std::chrono::seconds(10)};
        std::chrono::milliseconds receiveTimeout{std::chrono::seconds(10)};
        // From sending the request to the answer's last byte; redirects included.
        std::chrono::milliseconds deadline{std::chrono::seconds(60)};
        // For requests that name no bound of their own.
        ReplyBound replyBound{kMaxReplyBytes, kMaxJsonValues};
        // False: a status outside 200 to 299 fails as a bad response. True: every status is an
        // answer.
        bool acceptEveryStatus = false;
    };

    explicit HttpClient(Settings settings);
    // Aborts whatever is still in flight; those requests fail as cancelled. So does every
    // request once the app's network work has ended (NetworkManagers::endAll).
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const QString& baseUrl() const { return _settings.baseUrl; }
    // Requests sent from now on go to `baseUrl`; those already sent keep theirs.
    void setBaseUrl(QString baseUrl) { _settings.baseUrl = std::move(baseUrl); }

    // Appends to the chain. Interceptors live as long as the client.
    void addInterceptor(std::unique_ptr<HttpInterceptor> interceptor);

    // Sends the request through the chain: every request step, the transfer, and on failure
    // every error step until one resolves it. Yields the answer; throws HttpFailure.
    QCoro::Task<HttpResponse> fetch(HttpRequestOptions options);

    // Aborts every transfer in flight (they fail as cancelled).
    void abortAll();

private:
    QCoro::Task<HttpResponse> transfer(HttpRequestOptions options);

    Settings _settings;
    NetworkManagerHandle _manager;
    std::vector<std::unique_ptr<HttpInterceptor>> _interceptors;
    // Lets a request that resumes after the client has gone stop at once.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace tolvex
