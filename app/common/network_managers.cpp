/*
 * Tracks every manager made here in a registry that is never freed, so endAll() can abort their
 * replies and delete them. Once ended is set, make() hands out empty handles and live() reports
 * none even for handles made before.
 */
#include "common/network_managers.h"

#include <utility>
#include <vector>

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace tolvex {
namespace {

struct Registry {
    std::vector<QPointer<QNetworkAccessManager>> managers;
    bool ended = false;
};

// Never destroyed: a handle held by a static may still look at it while statics go.
Registry& registry() {
    static Registry* const one = new Registry();
    return *one;
}

}  // namespace

QNetworkAccessManager* NetworkManagerHandle::live() const {
    return registry().ended ? nullptr : _manager.data();
}

NetworkManagerHandle::~NetworkManagerHandle() {
    if (_manager) {
        _manager->deleteLater();
    }
}

NetworkManagerHandle NetworkManagers::make() {
    Registry& live = registry();
    if (live.ended) {
        return NetworkManagerHandle(nullptr);
    }
    // Drops entries whose managers their handles already deleted, so the list does not grow with
    // each make().
    std::erase_if(live.managers, [](const auto& manager) { return manager.isNull(); });
    auto* manager = new QNetworkAccessManager();
    live.managers.emplace_back(manager);
    return NetworkManagerHandle(manager);
}

void NetworkManagers::endAll() {
    Registry& live = registry();
    live.ended = true;
    // The loops work on a moved-out copy that code run by an abort cannot change.
    const std::vector<QPointer<QNetworkAccessManager>> managers = std::exchange(live.managers, {});
    // Whoever a reply resumes may let go of other replies and managers meanwhile.
    for (const QPointer<QNetworkAccessManager>& manager : managers) {
        if (!manager) {
            continue;
        }
        // QPointers taken before any abort turn null if an abort's handler deletes a later reply,
        // which is then skipped.
        QList<QPointer<QNetworkReply>> replies;
        for (QNetworkReply* reply : manager->findChildren<QNetworkReply*>()) {
            replies.append(reply);
        }
        for (const QPointer<QNetworkReply>& reply : replies) {
            if (reply) {
                reply->abort();
            }
        }
    }
    for (const QPointer<QNetworkAccessManager>& manager : managers) {
        // A handle still holding a manager deleted here finds its QPointer null and skips
        // deleteLater.
        delete manager.data();
    }
}

void NetworkManagers::resetForTesting() {
    registry().ended = false;
}

}  // namespace tolvex
