#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace tolvex {

// What one in-process run sends back. A set `error` means the worker failed before or around
// the call into the core; otherwise `result` is what clash_start returned (nullopt for NULL).
struct ClashRunOutcome {
    std::optional<QString> result;
    std::optional<QString> error;
};

// The one way back from a worker to the event loop. The worker may send from its own thread at
// any time; once the loop has closed the channel, nothing sent on it is delivered.
class ClashReplyChannel : public std::enable_shared_from_this<ClashReplyChannel> {
public:
    using Receiver = std::function<void(ClashRunOutcome)>;

    // `loopContext` lives on the loop and outlives the channel's open time.
    ClashReplyChannel(QObject* loopContext, Receiver receiver);

    void send(ClashRunOutcome outcome);
    void close();

private:
    void _deliver(ClashRunOutcome outcome);

    std::mutex _mutex;
    QObject* _loopContext;  // guarded by _mutex; null once closed
    Receiver _receiver;     // used on the loop only
};

// The one message a worker starts with: everything it needs, by value.
struct ClashStartArgs {
    std::shared_ptr<ClashReplyChannel> replyChannel;
    QString config;
    QString logPath;
    QString workingDirectory;
    QStringList libraryCandidates;
};

// Runs one blocking clash_start at a time on a worker thread of its own, which loads its own
// binding and shares nothing with the loop. Used on the event loop only.
class ClashFfiRunner {
public:
    using ShutdownCall = std::function<int()>;
    using SpawnWorker = std::function<std::thread(std::function<void()>)>;

    static constexpr std::chrono::milliseconds kStopGrace{3000};
    // How often a stop asks again while it waits for the run to end.
    static constexpr std::chrono::milliseconds kShutdownRepeat{100};

    // Tests shorten the grace a stop gives the worker and replace how a worker is started.
    explicit ClashFfiRunner(std::chrono::milliseconds stopGrace = kStopGrace,
                            SpawnWorker spawnWorker = {});
    ~ClashFfiRunner();
    ClashFfiRunner(const ClashFfiRunner&) = delete;
    ClashFfiRunner& operator=(const ClashFfiRunner&) = delete;

    // Starts a run and gives its outcome when it ends; nullopt when a stop gave the run up, so
    // nothing of that run ever arrives. Never fails, but throws std::logic_error at once while
    // a worker is held.
    QCoro::Task<std::optional<ClashRunOutcome>> start(QString config, QString workingDirectory,
                                                      QString logPath);
    // Makes `shutdownCall` (which calls clash_shutdown through the loop's own binding) and
    // again every kShutdownRepeat while it waits, up to the grace, for the run to end: a call
    // before the worker's run has begun ends nothing. A run that does not end is told once
    // more and then given up. Returns what the first call returned; 0 without a call when no
    // worker is held.
    QCoro::Task<int> stop(ShutdownCall shutdownCall);

    bool hasWorker() const { return _worker.has_value(); }

private:
    static void _clashWorkerEntry(ClashStartArgs args);
    static QCoro::Task<bool> _waitUntilFinished(QFuture<ClashRunOutcome> future,
                                                std::chrono::milliseconds timeout);
    static QCoro::Task<std::optional<ClashRunOutcome>> _outcomeOf(QFuture<ClashRunOutcome> future);

    void _complete(quint64 generation, const std::shared_ptr<QPromise<ClashRunOutcome>>& promise,
                   ClashRunOutcome outcome);
    void _abandonWorker(quint64 generation, const ShutdownCall& shutdownCall);
    void _cleanup(quint64 generation);

    const std::chrono::milliseconds _stopGrace;
    const SpawnWorker _spawnWorker;
    QObject _mailbox;  // where workers' outcomes are delivered on the loop
    std::optional<std::thread> _worker;
    std::shared_ptr<ClashReplyChannel> _replyChannel;
    std::shared_ptr<QPromise<ClashRunOutcome>> _pendingOutcome;
    quint64 _generation = 0;
};

}  // namespace tolvex
