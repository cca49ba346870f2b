#pragma once

#include <exception>
#include <optional>
#include <string>

#include <QString>

#include "http/http_request_options.h"
#include "http/http_response.h"

namespace tolvex {

enum class HttpFailureKind {
    // No connection within the connect time-out.
    connectionTimeout,
    // The request could not be sent within the send time-out.
    sendTimeout,
    // No answer, or no further part of it, within the receive time-out.
    receiveTimeout,
    // The server's TLS certificate was rejected.
    badCertificate,
    // A status outside what the client accepts; the failure carries the response.
    badResponse,
    // The request was aborted before it ended (the client was closed).
    cancelled,
    // The connection could not be made: refused, unknown host, no network.
    connectionError,
    // Anything else; `cause()` says what lies beneath.
    unknown,
};

// What lies beneath a failure of the kind `unknown`.
enum class HttpFailureCause {
    none,
    // A network or TLS error below HTTP, such as a connection closed in the middle of a reply.
    exception,
    // An answer that cannot be read: it claims to be JSON and is not (nesting deeper than the
    // reader takes included).
    formatError,
    // An answer beyond the request's bound: longer than it, or with more JSON values. Handled
    // as an unreadable answer, and told apart so that a caller can say why nothing came.
    tooLarge,
    // A fault of the program, such as an interceptor breaking a precondition.
    programmingError,
};

// A failed request. Thrown by HttpClient::fetch once every interceptor has seen it. The
// message is a plain sentence that can be shown; it never holds headers or bodies.
class HttpFailure : public std::exception {
public:
    HttpFailure(HttpFailureKind kind, HttpRequestOptions request, QString message,
                std::optional<HttpResponse> response = std::nullopt,
                HttpFailureCause cause = HttpFailureCause::none);

    HttpFailureKind kind() const { return _kind; }
    HttpFailureCause cause() const { return _cause; }
    // The request as it was last sent.
    const HttpRequestOptions& request() const { return _request; }
    const std::optional<HttpResponse>& response() const { return _response; }
    std::optional<int> status() const;
    const QString& message() const { return _message; }
    const char* what() const noexcept override { return _what.c_str(); }

    // For log lines: the kind, the method and the URL without its query, and the message.
    QString describe() const;

private:
    HttpFailureKind _kind;
    HttpFailureCause _cause;
    HttpRequestOptions _request;
    QString _message;
    std::optional<HttpResponse> _response;
    std::string _what;
};

// "connection time-out", "bad response", ...: how log lines name a kind.
QString toString(HttpFailureKind kind);

// An answer came that the client could not read (formatError) or would not (tooLarge): asking
// the same endpoint again gets the same answer.
bool isUnreadableAnswer(const HttpFailure& failure);

}  // namespace tolvex
