/*
 * Builds the failure that HttpClient throws and the names that log lines use for it. The
 * constructor keeps the kind, cause, request, message and any response, and copies the message
 * into a std::string, so what() returns a pointer that lives as long as the failure. status(),
 * describe() and isUnreadableAnswer() only read what the constructor stored.
 */
#include "http/http_failure.h"

namespace tolvex {

HttpFailure::HttpFailure(HttpFailureKind kind, HttpRequestOptions request, QString message,
                         std::optional<HttpResponse> response, HttpFailureCause cause)
    : _kind(kind),
      _cause(cause),
      _request(std::move(request)),
      _message(std::move(message)),
      _response(std::move(response)),
      _what(_message.toStdString()) {}

std::optional<int> HttpFailure::status() const {
    // A carried response whose status is 0 reports no status at all.
    if (!_response || _response->status == 0) {
        return std::nullopt;
    }
    return _response->status;
}

QString HttpFailure::describe() const {
    // The query and user info are dropped, giving a line such as "send time-out on POST <url
    // without query>: <message>".
    const QString url =
        _request.url().adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString();
    return QStringLiteral("%1 on %2 %3: %4")
        .arg(toString(_kind), QString::fromLatin1(_request.method), url, _message);
}

QString toString(HttpFailureKind kind) {
    switch (kind) {
        case HttpFailureKind::connectionTimeout:
            return QStringLiteral("connection time-out");
        case HttpFailureKind::sendTimeout:
            return QStringLiteral("send time-out");
        case HttpFailureKind::receiveTimeout:
            return QStringLiteral("receive time-out");
        case HttpFailureKind::badCertificate:
            return QStringLiteral("bad certificate");
        case HttpFailureKind::badResponse:
            return QStringLiteral("bad response");
        case HttpFailureKind::cancelled:
            return QStringLiteral("cancelled");
        case HttpFailureKind::connectionError:
            return QStringLiteral("connection error");
        case HttpFailureKind::unknown:
            // unknown falls through to the return below, which also covers any value outside the
            // enum.
            break;
    }
    return QStringLiteral("unknown failure");
}

bool isUnreadableAnswer(const HttpFailure& failure) {
    // Both causes count only under the kind unknown; a badResponse is never an unreadable answer.
    return failure.kind() == HttpFailureKind::unknown &&
           (failure.cause() == HttpFailureCause::formatError ||
            failure.cause() == HttpFailureCause::tooLarge);
}

}  // namespace tolvex
