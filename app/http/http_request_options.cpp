/*
 * Builds GET and POST request options and derives the full URL and the origin from baseUrl joined
 * with path.
 */
#include "http/http_request_options.h"

namespace tolvex {

HttpRequestOptions HttpRequestOptions::get(QString path) {
    HttpRequestOptions options;
    options.path = std::move(path);
    return options;
}

HttpRequestOptions HttpRequestOptions::post(QString path, Json body) {
    HttpRequestOptions options;
    options.method = "POST";
    options.path = std::move(path);
    options.body = std::move(body);
    return options;
}

QUrl HttpRequestOptions::url() const {
    QString base = baseUrl;
    // Drops one slash where both sides carry one: base "h/" with path "/x" gives "h/x", not
    // "h//x". A base with no trailing slash is joined as it stands.
    if (base.endsWith(QLatin1Char('/')) && path.startsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return QUrl(base + path);
}

QString HttpRequestOptions::origin() const {
    return url()
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                  QUrl::RemoveUserInfo)
        .toString();
}

}  // namespace tolvex
