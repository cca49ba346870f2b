#pragma once

#include <QNetworkAccessManager>
#include <QPointer>

namespace tolvex {

// One of the engine's network managers, held by whoever sends through it. It goes with its
// holder, on a later turn of the loop (a coroutine resumed by one of its replies may end inside
// that reply's signal), unless NetworkManagers::endAll() has ended it first: from then on the
// holder has none.
class NetworkManagerHandle {
public:
    NetworkManagerHandle(const NetworkManagerHandle&) = delete;
    NetworkManagerHandle& operator=(const NetworkManagerHandle&) = delete;
    ~NetworkManagerHandle();

    // None once the network work has ended, and already while it ends: a request that the end
    // of another starts must fail at once rather than go out on a manager about to be deleted,
    // which would leave its waiter waiting for good.
    QNetworkAccessManager* get() const { return live(); }
    QNetworkAccessManager* operator->() const { return live(); }
    explicit operator bool() const { return live() != nullptr; }

private:
    friend class NetworkManagers;
    explicit NetworkManagerHandle(QNetworkAccessManager* manager) : _manager(manager) {}
    QNetworkAccessManager* live() const;

    QPointer<QNetworkAccessManager> _manager;
};

// Every network manager of the engine is made here, so that all network work can be ended at
// once. Qt runs each manager's transfers on a thread of that manager's own; a transfer still
// under way when the process tears its statics down (an upload nobody awaits, a poll's fetch,
// a probe) crashes the process on its way out. The app's exit and every test program's main
// therefore call endAll() once the event loop has run for the last time.
class NetworkManagers {
public:
    NetworkManagers() = delete;

    // A new manager; none once endAll() has run, so that no network work starts after the end.
    static NetworkManagerHandle make();

    // Aborts every reply of every manager still alive (whoever waits on one sees it fail as
    // cancelled, at once) and then deletes the managers, which ends their threads. For the
    // loop's thread only.
    static void endAll();

    // Lets managers be made again, for a test that ended them.
    static void resetForTesting();
};

}  // namespace tolvex
