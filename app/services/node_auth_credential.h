#pragma once

#include <chrono>
#include <optional>

#include <QDateTime>
#include <QString>

#include "common/json.h"

namespace tolvex {

// Where a node's configuration leaves room for the node's password, and what stands in the
// password's place in the copy written to disk.
inline constexpr char kNodeAuthPlaceholder[] = "TOL_NODE_AUTH_TOKEN";
inline constexpr char kNodeAuthRedacted[] = "TOL_NODE_AUTH_REDACTED";

// One node's proxy credential, as the backend hands it out. Held in memory only.
struct NodeAuthCredential {
    // A credential is fetched again from this long before it expires, so that a connection is
    // never started with a password that runs out moments later.
    static constexpr std::chrono::minutes kRefreshMargin{5};
    // The latest expiry that is still a point in time (100,000,000 days after the epoch).
    static constexpr qint64 kLatestExpiryMs = 8'640'000'000'000'000;

    qint64 nodeId = 0;
    QString password;
    // Read and kept; nothing uses it.
    QString username;
    // UTC. None: the credential never goes stale.
    std::optional<QDateTime> expiresAt;

    // Lenient: any value is read, wrongly typed parts become their defaults, and anything but
    // an object gives the empty credential. Throws std::out_of_range only for an expiry beyond
    // kLatestExpiryMs, which the caller treats as a failed fetch.
    static NodeAuthCredential fromJson(const Json& value);

    bool isValid() const { return !password.isEmpty(); }
    // From kRefreshMargin before the expiry onward.
    bool needsRefresh(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
};

// Whether the text holds the placeholder anywhere.
bool configContainsNodeAuthPlaceholder(const QString& text);

// The configuration with the credential's password in every proxy value that is exactly the
// placeholder. Unchanged (byte for byte) when the credential has no password, the text holds
// no placeholder, or nothing was replaced; otherwise compact JSON.
QString injectNodeAuthToken(const QString& text, const NodeAuthCredential& credential);

// The configuration as it may be written to disk: every proxy value that is exactly the
// placeholder or exactly the live password becomes kNodeAuthRedacted. Unchanged (byte for
// byte) when nothing was replaced; otherwise compact JSON.
QString redactNodeAuthForDisk(const QString& text,
                              const std::optional<QString>& livePassword = std::nullopt);

}  // namespace tolvex
