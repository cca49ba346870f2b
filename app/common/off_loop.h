#pragma once

#include <exception>
#include <memory>
#include <type_traits>

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace tolvex {

// Runs `work` on a thread of `pool` and completes on the loop with what it returned, or by
// throwing what it threw there. For the few steps that would hold the loop for longer than a
// frame (drawing and encoding a picture of millions of pixels). `work` gets everything it needs
// by value and touches nothing that belongs to the loop's thread: no widget, no QPixmap, no
// QObject living there, no facade of the app. QImage and QPainter on a QImage may be used.
//
// The pool must outlive the wait; a pool that the application owns waits for its work when the
// application goes.
template <typename Work, typename Result = std::invoke_result_t<Work&>>
QCoro::Task<Result> runOffLoop(QThreadPool* pool, Work work) {
    static_assert(!std::is_void_v<Result>, "work off the loop hands a result back");
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool->start([promise, work = std::move(work)]() mutable {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    if (!future.isFinished()) {
        QFutureWatcher<Result> watcher;
        watcher.setFuture(future);
        co_await qCoro(&watcher, &QFutureWatcherBase::finished);
    }
    // Rethrows what the work threw.
    co_return future.result();
}

}  // namespace tolvex
