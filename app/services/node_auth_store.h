#pragma once

#include <functional>
#include <map>
#include <optional>

#include <QDateTime>

#include "services/node_auth_credential.h"

namespace tolvex {

// The node credentials fetched during this run, by node id. In memory only: a credential is a
// secret and is never written anywhere.
class NodeAuthStore {
public:
    // Gives the current time in UTC.
    using Clock = std::function<QDateTime()>;

    explicit NodeAuthStore(Clock clock = &QDateTime::currentDateTimeUtc);

    // Keeps the credential under its node id, replacing an earlier one; one without a password
    // is ignored.
    void put(const NodeAuthCredential& credential);

    // The kept credential while it has a password and is not within the refresh margin of its
    // expiry. One that is no longer usable is dropped.
    std::optional<NodeAuthCredential> getUsable(qint64 nodeId);

private:
    Clock _clock;
    std::map<qint64, NodeAuthCredential> _credentials;
};

}  // namespace tolvex
