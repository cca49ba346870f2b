#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include "common/json.h"
#include "http/http_headers.h"
#include "http/reply_bound.h"

namespace tolvex {

// One request as the HTTP client sends it. Interceptors read and change it before each send;
// a retry or a replay sends the same options again, so marks in `extra` travel with it.
struct HttpRequestOptions {
    QByteArray method = "GET";
    // Joined to `baseUrl`; starts with "/".
    QString path;
    // Where the request goes. Empty until the client first sends it, which fills in its own
    // base URL; from then on a retry goes to the same endpoint unless someone changes it.
    QString baseUrl;
    HttpHeaders headers;
    // Sent as compact JSON text with "Content-Type: application/json"; none sends no body.
    std::optional<Json> body;
    // Per-request marks that interceptors share ("api_failover_replayable", ...).
    QVariantMap extra;
    // The most its answer may hold; none: the client's bound.
    std::optional<ReplyBound> replyBound;

    static HttpRequestOptions get(QString path);
    static HttpRequestOptions post(QString path, Json body);

    QUrl url() const;
    // scheme://host[:port] of `url()`, as log lines and failure texts name an endpoint.
    QString origin() const;
    bool hasMark(const QString& key) const { return extra.value(key).toBool(); }
};

}  // namespace tolvex
