#include "channel/clash_core_client.h"

#include <exception>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QScopeGuard>
#include <qcoro/qcorotimer.h>

#include "channel/clashrust_ffi.h"
#include "channel/daemon_run_record.h"
#include "channel/helper_rpc_error.h"
#include "channel/mac_helper_client.h"
#include "channel/process_listens_on.h"
#include "common/app_logger.h"
#include "common/async.h"
#include "common/clash_const.h"
#include "common/error_text.h"
#include "common/json.h"
#include "common/localized_texts.h"
#include "common/navigation_root.h"
#include "common/private_files.h"
#include "common/toast.h"
#include "model/json_fields.h"
#include "services/node_auth_credential.h"

namespace tolvex {
namespace {

void removeConfigYaml() {
    QFile::remove(QDir(ClashCoreConst::appSupportPath()).filePath(QStringLiteral("config.yaml")));
}

}  // namespace

// One run of the core, in the app or in the daemon.
struct ClashCoreClient::RunContext {
    int runId = 0;
    bool inDaemon = false;
    bool stopRequested = false;
    // Counts the daemon's watches on the run; only the latest goes on. A failed stop starts a
    // new one while the earlier may still be in its pause, and both would report one end.
    int watch = 0;
    // Its outcome arrived, a stop gave it up, or the daemon no longer runs it.
    bool ended = false;
    // Why the daemon's core ended, in the daemon's words.
    QString daemonError;
    // The daemon says a stop ended its core, or has no core to tell of (a daemon started
    // afresh in the place of one that ended, and its core with it, says so too).
    bool daemonStopped = false;
    // A stop of ours that the daemon gave up on, its core still running: the end the daemon
    // then calls a stop's is the one this app asked for.
    bool stopGivenUp = false;
    // What the start through the daemon called the run, which the daemon names while its core
    // runs: a core of another run there is not this one.
    QString daemonRun;
    // The daemon turned this user away (the console is someone else's now): the run is out of
    // this app's reach.
    bool lost = false;
};

struct ClashCoreClient::State {
    explicit State(const Timing& chosen)
        : timing(chosen),
          readiness(chosen.readiness),
          observability(&ClashCoreClient::_dispatchObservabilityEvent),
          ffiRunner(chosen.ffiStopGrace) {}

    Timing timing;
    CoreReadiness readiness;
    ClashCoreStatus currentStatus = ClashCoreStatus::disconnected;
    ClashCoreStatusStream stream;
    CoreHealthMonitor healthMonitor;
    CoreObservability observability;
    ClashFfiRunner ffiRunner;
    // Loaded on the loop, only to call clash_shutdown while a worker blocks in clash_start.
    std::optional<ClashrustFfi> mainLoopFfi;
    std::shared_ptr<RunContext> activeRun;
    int runSeq = 0;
    // Counts the starts begun, so that a stop that waits on the daemon knows when one came.
    int startsBegun = 0;
    // Called off by a stop: the start ends without a status of its own.
    std::optional<CallOff> startUnderWay;
    CoreControllerSettings controller;
    FaultListener coreFaultListener;
    QString activeProtocol;
    QString nodeAuthSecret;
    QString lastStartFailure;
};

// Never destroyed: a worker may still be inside the core when the process ends, and the
// runner must not be torn down under it.
ClashCoreClient::State*& ClashCoreClient::_instance() {
    static State* state = nullptr;
    return state;
}

ClashCoreClient::State& ClashCoreClient::_state() {
    State*& state = _instance();
    if (state == nullptr) {
        state = new State(Timing{});
    }
    return *state;
}

void ClashCoreClient::setTimingForTesting(Timing timing) {
    delete _instance();
    _instance() = new State(timing);
}

void ClashCoreClient::resetForTesting() {
    delete _instance();
    _instance() = nullptr;
}

QCoro::Task<bool> ClashCoreClient::startVPN(QString config, CallOffToken calledOffAbove) {
    const CallOff callOff(std::move(calledOffAbove));
    _state().startUnderWay = callOff;
    ++_state().startsBegun;
    const auto leave = qScopeGuard([callOff] {
        if (_state().startUnderWay == callOff) {
            _state().startUnderWay.reset();
        }
    });
    const CallOffToken token = callOff.token();
    _state().lastStartFailure.clear();
    _emitState(ClashCoreStatus::connecting);
    AppLogger::core(QStringLiteral("Starting VPN: preparing"));
    // The earlier run is being replaced: its end is nobody's fault.
    _markStopRequested();
    try {
        co_await _stopBeforeStart();
    } catch (...) {
        // A stop that came meanwhile reports for itself.
        if (!token.calledOff()) {
            // Nothing was started, and nobody is left waiting on connecting.
            AppLogger::coreError(QStringLiteral("Stopping the earlier core failed; not starting"),
                                 errorText(std::current_exception()));
            _emitState(ClashCoreStatus::connectError);
            throw;
        }
    }
    if (token.calledOff()) {
        co_return co_await _calledOff();
    }
    co_await QCoro::sleepFor(_state().timing.preStartWait);
    if (token.calledOff()) {
        co_return co_await _calledOff();
    }

    std::exception_ptr failure;
    try {
        co_return co_await _startAndWait(std::move(config), token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (token.calledOff()) {
        co_return co_await _calledOff();
    }
    AppLogger::coreError(QStringLiteral("VPN start error"), errorText(failure));
    _emitState(ClashCoreStatus::connectError);
    co_await _terminateCore(false);
    co_return false;
}

QCoro::Task<bool> ClashCoreClient::_calledOff() {
    AppLogger::core(QStringLiteral("VPN start called off by a stop"));
    // The stop may have come before this start brought its core up; nothing of it may stay.
    co_await _terminateCore(false);
    co_return false;
}

QCoro::Task<> ClashCoreClient::_stopBeforeStart() {
    const bool helperAnswers = co_await MacHelperClient::isAvailable();
    if (helperAnswers) {
        co_await MacHelperClient::stopCore();
        // Also an in-process core left by a fallback; and the health of an earlier in-process
        // run must not judge the core the daemon is about to run.
        co_await _stopInProcessCore();
    } else {
        co_await _terminateCore(false);
    }
}

QCoro::Task<bool> ClashCoreClient::_startAndWait(QString config, CallOffToken token) {
    // Before anything is sent: the address the probe and the live speed ask, with the secret,
    // is the one this very configuration makes the core listen on, which the daemon checks too.
    _state().controller = CoreControllerSettings::fromConfig(config);
    const bool helperRuns = co_await _start(config, token);
    if (token.calledOff()) {
        co_return co_await _calledOff();
    }
    bool ready = co_await _waitForCoreReady(helperRuns, token);
    if (!ready && helperRuns && !token.calledOff()) {
        AppLogger::core(QStringLiteral("helper/TUN core 探活未过，回落 FFI 系统代理模式"),
                        AppLogLevel::warn);
        co_await _terminateCore(false);
        if (!token.calledOff()) {
            co_await _startViaFfi(config);
            ready = co_await _waitForCoreReady(false, token);
        }
    }
    if (token.calledOff()) {
        co_return co_await _calledOff();
    }
    if (ready) {
        AppLogger::core(QStringLiteral("VPN started successfully"));
        _recordObservability(std::nullopt, CoreHealthState::running);
        _emitState(ClashCoreStatus::connected);
        // The end of a core in the daemon reaches nobody by itself.
        if (const std::shared_ptr<RunContext> run = _state().activeRun; run && run->inDaemon) {
            startDetached(_watchDaemonCore(run), QStringLiteral("Watching the daemon's core failed"));
        }
        co_return true;
    }
    const QString lastError = _state().healthMonitor.lastError();
    _state().lastStartFailure = lastError;
    AppLogger::core(
        QStringLiteral("VPN start failed: ") +
            (lastError.isEmpty() ? QStringLiteral("core did not become ready") : lastError),
        AppLogLevel::error);
    _emitState(ClashCoreStatus::connectError);
    co_await _terminateCore(false);
    co_return false;
}

QCoro::Task<bool> ClashCoreClient::_start(QString config, CallOffToken token) {
    const bool helperRuns = co_await _tryStartViaHelper(config);
    if (helperRuns) {
        co_return true;
    }
    if (token.calledOff()) {
        co_return false;
    }
    co_await _startViaFfi(std::move(config));
    co_return false;
}

QCoro::Task<bool> ClashCoreClient::_tryStartViaHelper(QString config) {
    std::exception_ptr failure;
    QString daemonRun;
    try {
        const bool helperAnswers = co_await MacHelperClient::isAvailable();
        if (!helperAnswers) {
            co_return false;
        }
        daemonRun = DaemonRunRecord::begin();
        co_await _startViaHelper(std::move(config), daemonRun);
        State& state = _state();
        auto run = std::make_shared<RunContext>();
        run->runId = ++state.runSeq;
        run->inDaemon = true;
        run->daemonRun = daemonRun;
        state.activeRun = std::move(run);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    DaemonRunRecord::end(daemonRun);
    AppLogger::coreError(QStringLiteral("特权 helper（TUN）启核失败，回落 FFI 系统代理模式"),
                         errorText(failure));
    co_await stopHelperCoreReliably();
    co_await _terminateCore(false);
    co_return false;
}

QCoro::Task<> ClashCoreClient::_startViaHelper(QString config, QString run) {
    removeConfigYaml();
    // The daemon gets the text as the core is to run it, credentials included; nothing of it
    // is written to disk on this side.
    co_await MacHelperClient::startCore(std::move(config), ClashCoreConst::corePath(),
                                        ClashCoreConst::coreLogPathRelative(),
                                        ClashCoreConst::appSupportPath(), std::move(run));
}

QCoro::Task<bool> ClashCoreClient::_waitForCoreReady(bool helperRuns, CallOffToken token) {
    State& state = _state();
    // The run this wait is about.
    const std::shared_ptr<RunContext> run = state.activeRun;
    CoreReadiness::Watch watch;
    watch.gone = [token, run] {
        const CoreHealthState health = _state().healthMonitor.state();
        return token.calledOff() || (run && run->ended) || health == CoreHealthState::failed ||
               health == CoreHealthState::died;
    };
    if (helperRuns) {
        // The daemon's core listens in another process; the daemon tells whether it runs.
        watch.stillRuns = [run] { return _daemonCoreRuns(run); };
    } else {
        // The in-process core listens in this very process; an answer from anywhere else is
        // another program's, and gets nothing of ours, the secret least of all. Its mixed port
        // is where the system proxy will point: until it holds that too, it is not started.
        watch.holdsAddress = [] {
            const CoreControllerSettings& settings = _state().controller;
            const QUrl controller = settings.uri(QString());
            const int port = controller.port(controller.scheme() == QLatin1String("https") ? 443 : 80);
            const std::optional<quint16> mixed = settings.mixedPort();
            return processListensOn(QHostAddress(controller.host()), static_cast<quint16>(port)) &&
                   (!mixed || processListensOn(QHostAddress::LocalHost, *mixed));
        };
    }
    co_return co_await state.readiness.waitForCoreReady(state.controller, std::move(watch));
}

QCoro::Task<ClashCoreClient::DaemonCoreAnswer> ClashCoreClient::_askDaemonCore() {
    QString why;
    try {
        MacHelperClient::CoreRunning answer = co_await MacHelperClient::coreRunning();
        DaemonCoreAnswer told{answer.running ? DaemonCore::runs : DaemonCore::stopped,
                              answer.error, answer.status == QLatin1String("stopped")};
        told.stopping = answer.status == QLatin1String("stopping");
        told.said = std::move(answer);
        co_return told;
    } catch (const HelperRefused& e) {
        co_return DaemonCoreAnswer{DaemonCore::refused, e.message()};
    } catch (const HelperRpcError& e) {
        why = QString::fromUtf8(e.what());
        if (e.kind() == HelperRpcError::Kind::socket) {
            // No daemon at the socket any more: its core went with it.
            co_return DaemonCoreAnswer{DaemonCore::stopped,
                                       QStringLiteral("the helper no longer answers: ") + why};
        }
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
    }
    AppLogger::core(QStringLiteral("The daemon did not say whether its core runs: ") + why,
                    AppLogLevel::debug);
    co_return DaemonCoreAnswer{};
}

QCoro::Task<bool> ClashCoreClient::_daemonCoreRuns(std::shared_ptr<RunContext> run) {
    const DaemonCoreAnswer answer = co_await _askDaemonCore();
    if (answer.core == DaemonCore::refused && run && !run->ended) {
        run->ended = true;
        run->lost = true;
        AppLogger::core(QStringLiteral("The daemon no longer serves this user: ") + answer.error,
                        AppLogLevel::warn);
        co_return false;
    }
    if (answer.core == DaemonCore::runs && run && !run->ended && !run->daemonRun.isEmpty() &&
        answer.said.run && !answer.said.isRunOf(run->daemonRun)) {
        // Another client's start replaced this core (another app, or another user's): its
        // stop ended this one, which nobody of this app asked for.
        run->ended = true;
        run->daemonStopped = true;
        AppLogger::core(QStringLiteral("The daemon's core is another client's now"),
                        AppLogLevel::warn);
        co_return false;
    }
    if (answer.core == DaemonCore::stopped && run && !run->ended) {
        run->ended = true;
        run->daemonError = answer.error;
        run->daemonStopped = answer.byAStop;
        AppLogger::core(QStringLiteral("The daemon's core does not run") +
                            (answer.error.isEmpty() ? QString() : QStringLiteral(": ") + answer.error),
                        AppLogLevel::warn);
    }
    co_return answer.core == DaemonCore::runs;
}

QCoro::Task<> ClashCoreClient::_watchDaemonCore(std::shared_ptr<RunContext> run) {
    // Neither a stop nor a newer run or watch: the answer is about this run, nobody asked for
    // its end, and no other watch reports it.
    const int watch = ++run->watch;
    const auto stillOurs = [run, watch] {
        return run == _state().activeRun && !run->stopRequested && run->watch == watch;
    };
    while (stillOurs() && !run->ended) {
        co_await QCoro::sleepFor(_state().timing.daemonWatchInterval);
        if (!stillOurs()) {
            co_return;
        }
        co_await _daemonCoreRuns(run);
        if (run->ended && stillOurs() && run->lost) {
            _loseRun(run);
            co_return;
        }
        if (run->ended && stillOurs() && run->daemonStopped && run->stopGivenUp) {
            // Its end is our stop's, not a fault: the connection ends as a stop ends it.
            AppLogger::core(QStringLiteral("The daemon's core has ended as a stop asked"));
            DaemonRunRecord::end(run->daemonRun);
            run->stopRequested = true;
            _state().healthMonitor.onCoreExited(true);
            _recordObservability();
            _emitState(ClashCoreStatus::disconnected);
            co_return;
        }
        if (run->ended && stillOurs()) {
            // Nobody of this app asked for this end, whatever ended it: another client's stop,
            // or the daemon itself, whose successor says "stopped". The daemon names an end
            // nobody asked for so; any other text is the core's own.
            const QString error = run->daemonError.trimmed();
            const bool cleanEnd =
                error.isEmpty() || error == QLatin1String("core exited unexpectedly");
            DaemonRunRecord::end(run->daemonRun);
            _onCoreRunFinished(run, ClashRunOutcome{cleanEnd ? QString() : error, std::nullopt});
        }
    }
}

QCoro::Task<> ClashCoreClient::_startViaFfi(QString config) {
    State& state = _state();
    const QString runtimeDir = ClashCoreConst::appSupportPath();
    removeConfigYaml();
    ensurePrivateDir(runtimeDir);
    const std::optional<QString> livePassword =
        state.nodeAuthSecret.isEmpty() ? std::nullopt : std::optional(state.nodeAuthSecret);
    writePrivateFile(ClashCoreConst::configPath(),
                     redactNodeAuthForDisk(config, livePassword).toUtf8());
    const QString logDir = ClashCoreConst::logPath();
    if (!ensurePrivateDir(logDir)) {
        throw std::runtime_error("cannot create the core's log folder " + logDir.toStdString());
    }
    if (!state.mainLoopFfi) {
        state.mainLoopFfi = ClashrustFfi::load();
    }
    AppLogger::core(QStringLiteral("Core (FFI) working dir: ") + runtimeDir, AppLogLevel::debug);
    AppLogger::core(QStringLiteral("Core (FFI) log: ") + ClashCoreConst::coreLogPath(),
                    AppLogLevel::debug);

    auto context = std::make_shared<RunContext>();
    context->runId = ++state.runSeq;
    state.activeRun = context;
    // The core gets the text itself, credentials included; only the copy on disk is redacted.
    auto run = state.ffiRunner.start(std::move(config), runtimeDir, ClashCoreConst::coreLogPath());
    startDetached(_awaitRunEnd(std::move(run), std::move(context)),
                  QStringLiteral("Handling the end of a core run failed"));
    co_return;
}

QCoro::Task<> ClashCoreClient::_awaitRunEnd(QCoro::Task<std::optional<ClashRunOutcome>> run,
                                            std::shared_ptr<RunContext> context) {
    const std::optional<ClashRunOutcome> outcome = co_await std::move(run);
    context->ended = true;
    // None: a stop gave the run up, and nothing of it may reach a later run.
    if (outcome) {
        _onCoreRunFinished(context, *outcome);
    }
}

void ClashCoreClient::_onCoreRunFinished(const std::shared_ptr<RunContext>& context,
                                         const ClashRunOutcome& outcome) {
    State& state = _state();
    const bool stale = context != state.activeRun;
    if (!outcome.error) {
        const ClashStartResult result = ClashStartResult::fromFfiReturn(outcome.result);
        state.healthMonitor.onStartResult(result);
        _recordObservability(result);
        if (result.kind == ClashStartResultKind::success) {
            AppLogger::core(QStringLiteral("Clash core exited normally"));
            state.healthMonitor.onCoreExited(context->stopRequested);
        } else {
            AppLogger::core(QStringLiteral("Clash core run failed: kind=") + toString(result.kind) +
                                QStringLiteral(" msg=") + result.message,
                            AppLogLevel::error);
        }
        _recordObservability();
        if (stale) {
            AppLogger::core(QStringLiteral("Ignoring stale core-exit callback from run #%1")
                                .arg(context->runId),
                            AppLogLevel::debug);
            return;
        }
        if (!context->stopRequested) {
            _emitDeadState();
        }
        return;
    }
    AppLogger::core(QStringLiteral("Clash core isolate failed: ") + *outcome.error,
                    AppLogLevel::error);
    const ClashStartResult result = ClashStartResult::fromFfiReturn(
        QStringLiteral("Error: clash core isolate failed: ") + *outcome.error);
    state.healthMonitor.onStartResult(result);
    _recordObservability(result);
    if (!context->stopRequested && !stale) {
        _emitDeadState();
    }
}

QCoro::Task<> ClashCoreClient::stopVPN() {
    AppLogger::core(QStringLiteral("Stopping VPN"));
    std::optional<CallOff>& underWay = _state().startUnderWay;
    if (underWay) {
        underWay->callOff();
    }
    _markStopRequested();
    std::exception_ptr failure;
    try {
        const bool helperAnswers = co_await MacHelperClient::isAvailable();
        if (helperAnswers) {
            co_await _stopViaHelper();
        } else {
            co_await _terminateCore(true);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The start this stop called off publishes nothing more; the failed stop has published
        // what the daemon's core does, which is no longer connecting.
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> ClashCoreClient::_stopViaHelper() {
    const ClashCoreStatus before = _state().currentStatus;
    const std::shared_ptr<RunContext> run = _state().activeRun;
    const int startsBefore = _state().startsBegun;
    bool toldStopping = false;
    for (;;) {
        std::exception_ptr failure;
        try {
            co_await MacHelperClient::stopCore();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            if (run) {
                DaemonRunRecord::end(run->daemonRun);
            }
            // An in-process core started by a fallback while the daemon answered.
            co_await _stopInProcessCore();
            _emitState(ClashCoreStatus::disconnected);
            co_return;
        }
        // A failed stop is not the last word: the window follows what the daemon says its core
        // does, and it says something in every case, so that nothing is left showing a guess.
        const DaemonCoreAnswer answer = co_await _askDaemonCore();
        const DaemonCore core = answer.core;
        if (core == DaemonCore::runs && answer.stopping && _state().startsBegun == startsBefore) {
            // The daemon's own wait ran out, not the stop: its core is on its way out as asked,
            // still holding its ports. The window says so until the daemon says it has ended,
            // and the daemon asks it again with each stop.
            if (!toldStopping) {
                toldStopping = true;
                AppLogger::core(QStringLiteral("The daemon's core is still stopping: ") +
                                    errorText(failure) +
                                    QStringLiteral("; asking again until it has ended"),
                                AppLogLevel::warn);
                _emitState(ClashCoreStatus::disconnecting);
            }
            co_await QCoro::sleepFor(_state().timing.daemonWatchInterval);
            if (_state().startsBegun == startsBefore) {
                continue;
            }
        }
        if (_state().startsBegun != startsBefore) {
            // A start came meanwhile and speaks for itself; it stops this core first.
            std::rethrow_exception(failure);
        }
        if (core == DaemonCore::runs && before == ClashCoreStatus::connected && run &&
            run->inDaemon && run == _state().activeRun && !run->ended) {
            AppLogger::coreError(QStringLiteral("The daemon's core still runs after a failed stop"),
                                 errorText(failure));
            run->stopRequested = false;
            run->stopGivenUp = true;
            _emitState(ClashCoreStatus::connected);
            startDetached(_watchDaemonCore(run),
                          QStringLiteral("Watching the daemon's core failed"));
            std::rethrow_exception(failure);
        }
        // Whatever the daemon's core does, one in this process is ours to stop.
        co_await _stopInProcessCore();
        if (core == DaemonCore::stopped) {
            if (run) {
                DaemonRunRecord::end(run->daemonRun);
            }
            AppLogger::core(
                QStringLiteral("The daemon's stop failed, but its core no longer runs: ") +
                    errorText(failure),
                AppLogLevel::warn);
            _emitState(ClashCoreStatus::disconnected);
            co_return;
        }
        // A core that is no connection of ours, or one nobody could say anything of: nothing may
        // be sent to its address, and the window must not show it gone.
        AppLogger::coreError(core == DaemonCore::runs
                                 ? QStringLiteral("The daemon still runs a core it failed to stop")
                                 : QStringLiteral("The daemon failed a stop and did not say "
                                                  "whether its core still runs"),
                             errorText(failure));
        _emitState(ClashCoreStatus::connectError);
        std::rethrow_exception(failure);
    }
}

void ClashCoreClient::_loseRun(const std::shared_ptr<RunContext>& run) {
    AppLogger::core(QStringLiteral("The connection through the daemon is lost to this app: ") +
                        QStringLiteral("the daemon serves another user now"),
                    AppLogLevel::warn);
    run->stopRequested = true;
    _state().healthMonitor.onCoreExited(true);
    _recordObservability();
    // The node controller puts the system proxy back on hearing it.
    _emitState(ClashCoreStatus::disconnected);
    Toast::show(LocalizedTexts::helperAccessLost(NavigationRoot::context()));
    startDetached(_stopLostRun(run), QStringLiteral("Stopping a lost run's core failed"));
}

QCoro::Task<> ClashCoreClient::_stopLostRun(std::shared_ptr<RunContext> run) {
    // The window says disconnected, so the core may not run on once the daemon hears this user
    // again (the console is theirs again): it is stopped then, unless a newer run of this app's
    // has taken its place or the daemon runs another core by then.
    while (run == _state().activeRun && !_state().startUnderWay) {
        co_await QCoro::sleepFor(_state().timing.daemonWatchInterval);
        if (run != _state().activeRun || _state().startUnderWay) {
            co_return;
        }
        try {
            const MacHelperClient::CoreRunning answer = co_await MacHelperClient::coreRunning();
            if (answer.isRunOf(run->daemonRun)) {
                AppLogger::core(QStringLiteral("The daemon serves this user again; stopping the "
                                               "core of the lost connection"));
                co_await MacHelperClient::stopCore();
            }
            DaemonRunRecord::end(run->daemonRun);
            co_return;
        } catch (const HelperRefused&) {
            // Not yet.
        } catch (const std::exception& e) {
            AppLogger::core(QStringLiteral("Stopping the core of the lost connection failed: ") +
                                QString::fromUtf8(e.what()),
                            AppLogLevel::debug);
        }
    }
}

QCoro::Task<> ClashCoreClient::stopLeftoverDaemonCore() {
    if (!co_await MacHelperClient::isAvailable()) {
        co_return;
    }
    try {
        const MacHelperClient::CoreRunning answer = co_await MacHelperClient::coreRunning();
        const std::optional<QString> kept = DaemonRunRecord::kept();
        if (!answer.running || !kept || !answer.isRunOf(*kept)) {
            if (answer.running) {
                // Live: another app of this user's with a home of its own, or another user's.
                AppLogger::core(QStringLiteral("The daemon runs a core that no earlier run of "
                                               "this app left; leaving it"));
            }
            if (kept) {
                DaemonRunRecord::end(*kept);
            }
            co_return;
        }
        AppLogger::core(QStringLiteral("The daemon still runs the core of an earlier run; "
                                       "stopping it"),
                        AppLogLevel::warn);
        co_await MacHelperClient::stopCore();
        DaemonRunRecord::end(*kept);
    } catch (const std::exception& e) {
        AppLogger::coreError(QStringLiteral("Stopping the daemon's core of an earlier run failed"),
                             QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> ClashCoreClient::helperStopBestEffort() {
    try {
        const bool helperAnswers = co_await MacHelperClient::isAvailable();
        if (helperAnswers) {
            co_await MacHelperClient::stopCore();
        }
    } catch (const std::exception& e) {
        AppLogger::coreError(QStringLiteral("Helper stopCore (best-effort) failed"),
                             QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> ClashCoreClient::stopHelperCoreReliably() {
    try {
        co_await MacHelperClient::stopCore(MacHelperClient::startTimeout());
    } catch (const std::exception& e) {
        AppLogger::coreError(QStringLiteral("Helper stopCore (reliable) failed"),
                             QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> ClashCoreClient::_terminateCore(bool announce) {
    if (announce) {
        _emitState(ClashCoreStatus::disconnecting);
    }
    _markStopRequested();
    co_await helperStopBestEffort();
    co_await _stopInProcessCore();
    if (announce) {
        _emitState(ClashCoreStatus::disconnected);
    }
}

QCoro::Task<> ClashCoreClient::_stopInProcessCore() {
    _markStopRequested();
    State& state = _state();
    if (state.ffiRunner.hasWorker()) {
        // The binding present now; a later load must not change which library is told.
        const std::optional<ClashrustFfi> ffi = state.mainLoopFfi;
        // Named, not a temporary of the co_await: g++ 12 destroys such temporaries twice.
        ClashFfiRunner::ShutdownCall shutdown = [ffi] { return ffi ? ffi->shutdown() : 0; };
        try {
            co_await state.ffiRunner.stop(std::move(shutdown));
        } catch (const std::exception& e) {
            AppLogger::coreError(QStringLiteral("Failed to stop core via FFI"),
                                 QString::fromUtf8(e.what()));
        }
    }
    _state().healthMonitor.onCoreExited(true);
    _recordObservability();
}

void ClashCoreClient::_markStopRequested() {
    if (const auto& run = _state().activeRun) {
        run->stopRequested = true;
    }
}

QCoro::Task<ClashCoreStatus> ClashCoreClient::currentState() {
    co_return _state().currentStatus;
}

ClashCoreStatusStream* ClashCoreClient::onStateChanged() {
    return &_state().stream;
}

QCoro::Task<bool> ClashCoreClient::initBinary() {
    State& state = _state();
    try {
        if (!state.mainLoopFfi) {
            state.mainLoopFfi = ClashrustFfi::load();
        }
    } catch (const ClashFfiLoadException& e) {
        AppLogger::core(QStringLiteral("clashrust FFI library not loaded at init: ") + e.toString(),
                        AppLogLevel::warn);
    } catch (const std::exception& e) {
        AppLogger::coreError(QStringLiteral("Failed to initialize core resources"),
                             QString::fromUtf8(e.what()));
        co_return false;
    }
    co_return true;
}

QUrl ClashCoreClient::controllerBaseUri() {
    return _state().controller.uri(QString());
}

QMap<QByteArray, QByteArray> ClashCoreClient::controllerHeaders() {
    return _state().controller.headers();
}

QString ClashCoreClient::lastStartFailure() {
    return _state().lastStartFailure;
}

std::optional<quint16> ClashCoreClient::mixedPort() {
    return _state().controller.mixedPort();
}

void ClashCoreClient::setCoreFaultListener(FaultListener listener) {
    _state().coreFaultListener = std::move(listener);
}

void ClashCoreClient::setActiveProtocol(QString protocol) {
    _state().activeProtocol = std::move(protocol);
}

QString ClashCoreClient::activeProtocol() {
    return _state().activeProtocol;
}

void ClashCoreClient::setNodeAuthSecret(QString secret) {
    _state().nodeAuthSecret = std::move(secret);
}

QString ClashCoreClient::nodeAuthSecret() {
    return _state().nodeAuthSecret;
}

void ClashCoreClient::_emitDeadState() {
    const ClashCoreStatus current = _state().currentStatus;
    if (current != ClashCoreStatus::disconnecting && current != ClashCoreStatus::disconnected) {
        _emitState(ClashCoreStatus::connectError);
    }
}

void ClashCoreClient::_emitState(ClashCoreStatus status) {
    State& state = _state();
    state.currentStatus = status;
    state.stream.publish(status);
}

void ClashCoreClient::_recordObservability(const std::optional<ClashStartResult>& startResult,
                                           std::optional<CoreHealthState> stateOverride) {
    State& state = _state();
    Json context = Json::object();
    if (!state.activeProtocol.isEmpty()) {
        context["protocol"] = json::value(state.activeProtocol);
    }
    if (startResult) {
        state.observability.recordStartResult(*startResult, context);
    }
    state.observability.recordHealthState(stateOverride.value_or(state.healthMonitor.state()),
                                          context, state.healthMonitor.lastError());
}

void ClashCoreClient::_dispatchObservabilityEvent(const CoreObservabilityEvent& event) {
    const QString& code = event.code();
    if (code != QLatin1String("core.start.panic") && code != QLatin1String("core.start.failure") &&
        code != QLatin1String("core.died")) {
        return;
    }
    // A copy: the listener may replace itself.
    const FaultListener listener = _state().coreFaultListener;
    if (listener) {
        listener(event);
    }
}

}  // namespace tolvex
