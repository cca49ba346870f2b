/*
 * Holds credentials by node id in a plain map; put replaces any earlier entry, and getUsable
 * checks the entry against the injected clock on every call.
 */
#include "services/node_auth_store.h"

namespace tolvex {

NodeAuthStore::NodeAuthStore(Clock clock) : _clock(std::move(clock)) {}

void NodeAuthStore::put(const NodeAuthCredential& credential) {
    if (!credential.isValid()) {
        return;
    }
    _credentials.insert_or_assign(credential.nodeId, credential);
}

std::optional<NodeAuthCredential> NodeAuthStore::getUsable(qint64 nodeId) {
    const auto found = _credentials.find(nodeId);
    if (found == _credentials.end()) {
        return std::nullopt;
    }
    // Judged at each call, so a credential under five minutes from expiry is already refused.
    if (found->second.isValid() && !found->second.needsRefresh(_clock())) {
        return found->second;
    }
    // Erased so the caller fetches again; a later put fills the slot anew.
    _credentials.erase(found);
    return std::nullopt;
}

}  // namespace tolvex
