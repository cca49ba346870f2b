#include "channel/clash_ffi_runner.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include <QFutureWatcher>
#include <QMetaObject>
#include <qcoro/qcorosignal.h>

#include "channel/clashrust_ffi.h"
#include "common/app_logger.h"

namespace tolvex {

using namespace std::chrono_literals;

ClashReplyChannel::ClashReplyChannel(QObject* loopContext, Receiver receiver)
    : _loopContext(loopContext), _receiver(std::move(receiver)) {}

void ClashReplyChannel::send(ClashRunOutcome outcome) {
    std::lock_guard lock(_mutex);
    if (_loopContext == nullptr) {
        return;
    }
    // Posting under the lock: close() cannot complete, and the context cannot go, meanwhile.
    QMetaObject::invokeMethod(
        _loopContext,
        [self = shared_from_this(), outcome = std::move(outcome)]() mutable {
            self->_deliver(std::move(outcome));
        },
        Qt::QueuedConnection);
}

void ClashReplyChannel::close() {
    {
        std::lock_guard lock(_mutex);
        _loopContext = nullptr;
    }
    _receiver = {};
}

void ClashReplyChannel::_deliver(ClashRunOutcome outcome) {
    {
        std::lock_guard lock(_mutex);
        if (_loopContext == nullptr) {
            return;
        }
    }
    // A copy: the receiver may close the channel while it runs.
    const Receiver receiver = _receiver;
    receiver(std::move(outcome));
}

ClashFfiRunner::ClashFfiRunner(std::chrono::milliseconds stopGrace, SpawnWorker spawnWorker)
    : _stopGrace(stopGrace), _spawnWorker(std::move(spawnWorker)) {}

ClashFfiRunner::~ClashFfiRunner() {
    if (_replyChannel) {
        _replyChannel->close();
    }
    // A worker still inside the core cannot be waited for; it ends with the process.
    if (_worker && _worker->joinable()) {
        _worker->detach();
    }
}

QCoro::Task<std::optional<ClashRunOutcome>> ClashFfiRunner::start(QString config,
                                                                  QString workingDirectory,
                                                                  QString logPath) {
    if (_worker) {
        throw std::logic_error("clash core already running; call stop() first");
    }
    const quint64 generation = ++_generation;
    auto promise = std::make_shared<QPromise<ClashRunOutcome>>();
    promise->start();
    const QFuture<ClashRunOutcome> future = promise->future();
    _pendingOutcome = promise;
    _replyChannel = std::make_shared<ClashReplyChannel>(
        &_mailbox, [this, generation, promise](ClashRunOutcome outcome) {
            _complete(generation, promise, std::move(outcome));
        });

    ClashStartArgs args{_replyChannel, std::move(config), std::move(logPath),
                        std::move(workingDirectory), ClashrustFfi::candidateLibraryPaths()};
    std::function<void()> body = [args = std::move(args)]() mutable {
        _clashWorkerEntry(std::move(args));
    };
    try {
        _worker = _spawnWorker ? _spawnWorker(std::move(body)) : std::thread(std::move(body));
    } catch (const std::exception& e) {
        _complete(
            generation, promise,
            {std::nullopt, QStringLiteral("isolate spawn failed: ") + QString::fromUtf8(e.what())});
    }
    return _outcomeOf(future);
}

QCoro::Task<int> ClashFfiRunner::stop(ShutdownCall shutdownCall) {
    if (!_worker) {
        co_return 0;
    }
    const quint64 generation = _generation;
    const int result = shutdownCall();
    if (_pendingOutcome) {
        const QFuture<ClashRunOutcome> future = _pendingOutcome->future();
        const auto deadline = std::chrono::steady_clock::now() + _stopGrace;
        bool ended = false;
        while (true) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            ended = co_await _waitUntilFinished(future, std::clamp(left, 0ms, kShutdownRepeat));
            if (ended || left <= kShutdownRepeat || _generation != generation) {
                break;
            }
            // A shutdown that came before the worker's run had begun found no run to end, and
            // the run would go on holding its ports: asking until it ends loses no stop.
            shutdownCall();
        }
        if (!ended && _generation == generation && _worker) {
            _abandonWorker(generation, shutdownCall);
        }
    }
    co_return result;
}

void ClashFfiRunner::_clashWorkerEntry(ClashStartArgs args) {
    ClashRunOutcome outcome;
    try {
        const ClashrustFfi ffi = ClashrustFfi::load(args.libraryCandidates);
        outcome.result = ffi.startBlocking(args.config, args.workingDirectory, args.logPath);
    } catch (const std::exception& e) {
        // The text, a line break and the stack, which C++ does not keep for us.
        outcome.error = QString::fromUtf8(e.what()) + u'\n';
    } catch (...) {
        outcome.error = QStringLiteral("unknown error\n");
    }
    args.replyChannel->send(std::move(outcome));
}

QCoro::Task<bool> ClashFfiRunner::_waitUntilFinished(QFuture<ClashRunOutcome> future,
                                                     std::chrono::milliseconds timeout) {
    if (future.isFinished()) {
        co_return true;
    }
    QFutureWatcher<ClashRunOutcome> watcher;
    watcher.setFuture(future);
    const auto finished = co_await qCoro(&watcher, &QFutureWatcherBase::finished, timeout);
    co_return finished.has_value();
}

QCoro::Task<std::optional<ClashRunOutcome>> ClashFfiRunner::_outcomeOf(
    QFuture<ClashRunOutcome> future) {
    co_await _waitUntilFinished(future, std::chrono::milliseconds(-1));
    // A promise dropped unfinished (the run was given up) leaves the future cancelled.
    if (future.isCanceled() || future.resultCount() == 0) {
        co_return std::nullopt;
    }
    co_return future.result();
}

void ClashFfiRunner::_complete(quint64 generation,
                               const std::shared_ptr<QPromise<ClashRunOutcome>>& promise,
                               ClashRunOutcome outcome) {
    if (!promise->future().isFinished()) {
        promise->addResult(std::move(outcome));
        promise->finish();
    }
    _cleanup(generation);
}

void ClashFfiRunner::_abandonWorker(quint64 generation, const ShutdownCall& shutdownCall) {
    AppLogger::core(QStringLiteral("clash core still running %1 ms after shutdown; asking it once "
                                   "more and giving the run up")
                        .arg(_stopGrace.count()),
                    AppLogLevel::warn);
    try {
        shutdownCall();
    } catch (const std::exception& e) {
        AppLogger::coreError(QStringLiteral("Second clash core shutdown failed"),
                             QString::fromUtf8(e.what()));
    }
    // The worker may stay blocked in the core; once detached and with its channel closed,
    // nothing it sends can reach a later run.
    _worker->detach();
    _worker.reset();
    _cleanup(generation);
}

void ClashFfiRunner::_cleanup(quint64 generation) {
    if (generation != _generation) {
        return;
    }
    if (_replyChannel) {
        _replyChannel->close();
        _replyChannel.reset();
    }
    if (_worker) {
        // The worker has sent its outcome and is returning.
        _worker->join();
        _worker.reset();
    }
    _pendingOutcome.reset();
}

}  // namespace tolvex
