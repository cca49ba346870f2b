#pragma once

#include <chrono>

#include <QObject>
#include <qcoro/qcorotask.h>

namespace tolvex {

// Lets a coroutine wait for whichever of several things happens first (a socket's connected
// or error signal, a process's reply or exit): each of them calls fire(), the first call counts
// and later ones do nothing. A Qt object must outlive the wait, so give it the waiting
// coroutine's frame as its home.
class OnceEvent : public QObject {
    Q_OBJECT

public:
    void fire();

    // Completes once fire() has been called (at once if it already has) or when `timeout`
    // passes; true when it was fired.
    QCoro::Task<bool> wait(std::chrono::milliseconds timeout);

signals:
    void fired();

private:
    bool _fired = false;
};

}  // namespace tolvex
