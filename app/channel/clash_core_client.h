#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "channel/clash_core_status.h"
#include "channel/clash_core_status_stream.h"
#include "channel/clash_ffi_runner.h"
#include "channel/clash_start_result.h"
#include "channel/core_health.h"
#include "channel/core_observability.h"
#include "channel/core_readiness.h"
#include "channel/mac_helper_client.h"
#include "common/call_off.h"

namespace tolvex {

// Starts and stops the proxy core and publishes the connection status. The core runs in the
// privileged helper daemon when the daemon answers, otherwise in the app on a worker; the
// client waits until its controller answers, keeps the controller's
// address and secret for whoever talks to the running core, turns the end of a run into a
// status and feeds the core's health and events. Process-wide; used on the event loop only.
class ClashCoreClient {
public:
    using FaultListener = std::function<void(const CoreObservabilityEvent&)>;

    // Every wait of a start and a stop. The defaults are the product's.
    struct Timing {
        // Between stopping an earlier core and starting the next.
        std::chrono::milliseconds preStartWait{500};
        CoreReadiness::Settings readiness;
        // How long a stop waits for an in-process run to end before giving it up.
        std::chrono::milliseconds ffiStopGrace = ClashFfiRunner::kStopGrace;
        // How often the daemon is asked whether the core it runs for a connection still runs.
        std::chrono::milliseconds daemonWatchInterval{1000};
    };

    ClashCoreClient() = delete;

    // Publishes connecting, stops any earlier core, starts the core with `config` and waits
    // for its controller. True and connected once it answers (a core in the daemon is then
    // asked after every daemonWatchInterval, and its end is a fault as that of a core in the
    // app); false and connectError when it
    // did not come up (the core is stopped again). A daemon core that fails or does not answer
    // is replaced by one in the app. Only the core started here counts: one that reported its
    // failure or whose run ended is not started, whatever answers at its address, and an
    // in-process core must be seen listening in this process before anything is sent to it.
    // Throws only when the daemon refuses to stop an earlier core, after publishing
    // connectError. A stop while it runs calls it off, as does `calledOffAbove` (the connect it
    // is part of): false, the core it started stopped, and no status of its own after the
    // stop's.
    static QCoro::Task<bool> startVPN(QString config, CallOffToken calledOffAbove = {});
    // Stops the core, calling off a start under way: disconnected through the daemon;
    // otherwise disconnecting, then disconnected. A stop the daemon fails is followed by its
    // "status": a core it says has stopped (or a daemon gone from its socket) counts as
    // stopped, disconnected; a connection whose core still runs stays connected and the stop
    // throws; any other core that runs, or no answer, is connectError and the stop throws. A
    // stop that throws has always published the status it leaves.
    static QCoro::Task<> stopVPN();

    // At start-up: stops a core the daemon still runs, which an earlier run of the app left
    // when it ended without its stop: this user's, of the run kept in DaemonRunRecord. Any
    // other core is live (a second app of the same user with another home, another user's)
    // and is left alone. Never fails; a failure is logged.
    static QCoro::Task<> stopLeftoverDaemonCore();

    static QCoro::Task<ClashCoreStatus> currentState();
    static ClashCoreStatusStream* onStateChanged();

    // Loads the core library on the loop (for the shutdown call). A missing library is only a
    // warning: the first in-process start will report it. False for any other failure.
    static QCoro::Task<bool> initBinary();

    // The running core's controller, for those who talk to it.
    static QUrl controllerBaseUri();
    static QMap<QByteArray, QByteArray> controllerHeaders();
    // The mixed port of the configuration the latest start ran, the one that was seen held by
    // our core before it counted as started; none when that configuration opens none.
    static std::optional<quint16> mixedPort();
    // Why the latest start did not come up, in the core's words (cut as every outside text
    // is); empty while it runs, after one that came up, and when the core said nothing.
    static QString lastStartFailure();

    // Stop the daemon's core: when the daemon answers, with the usual bound; and without
    // asking first, with the bound of a start. Neither fails; a failure is logged.
    static QCoro::Task<> helperStopBestEffort();
    static QCoro::Task<> stopHelperCoreReliably();

    // Filled by the connection service: who hears core faults ("core.start.panic",
    // "core.start.failure", "core.died"), the protocol tag of core events, and the node
    // password put into the current configuration, which never reaches the disk.
    static void setCoreFaultListener(FaultListener listener);
    static void setActiveProtocol(QString protocol);
    static QString activeProtocol();
    static void setNodeAuthSecret(QString secret);
    static QString nodeAuthSecret();

    // Test seams: start over with other waits (before anyone listens to the stream), and start
    // over with the product's. Neither stops a running core.
    static void setTimingForTesting(Timing timing);
    static void resetForTesting();

private:
    struct State;
    struct RunContext;

    static State*& _instance();
    static State& _state();

    static QCoro::Task<> _stopBeforeStart();
    static QCoro::Task<bool> _startAndWait(QString config, CallOffToken token);
    static QCoro::Task<bool> _calledOff();
    // Starts the core without waiting for it; true: the daemon runs it, false: the app does
    // (or nobody, when `token` was called off while the daemon was tried).
    static QCoro::Task<bool> _start(QString config, CallOffToken token);
    static QCoro::Task<bool> _tryStartViaHelper(QString config);
    static QCoro::Task<> _startViaHelper(QString config, QString run);
    static QCoro::Task<> _stopViaHelper();
    // What the daemon says of its core ("status"): stopped also when the daemon is gone from
    // its socket (its core went with it), with the daemon's words or the socket's; unknown
    // when no answer said, which is logged. Never fails.
    // Refused: the daemon turned this user away (the console is another user's).
    enum class DaemonCore { unknown, stopped, runs, refused };
    struct DaemonCoreAnswer {
        DaemonCore core = DaemonCore::unknown;
        QString error;
        // Stopped by a stop, in the daemon's words ("stopped", not "failed").
        bool byAStop = false;
        // Running, but on its way out under a stop ("stopping").
        bool stopping = false;
        // What the daemon said, whose core runs included.
        MacHelperClient::CoreRunning said;
    };
    static QCoro::Task<DaemonCoreAnswer> _askDaemonCore();
    static QCoro::Task<bool> _waitForCoreReady(bool helperRuns, CallOffToken token);
    // Whether the daemon reports its core running; notes in `run` when it does not (or is
    // gone). False too when no answer came.
    static QCoro::Task<bool> _daemonCoreRuns(std::shared_ptr<RunContext> run);
    // Until a stop or a newer run: asks the daemon after its core, whose end it reports as
    // the end of an in-process run, or, when the daemon says a stop ended it, as a stop's:
    // disconnected.
    static QCoro::Task<> _watchDaemonCore(std::shared_ptr<RunContext> run);
    // A run the daemon no longer lets this user reach: the window is disconnected, the user
    // told, and its core stopped once the daemon serves this user again.
    static void _loseRun(const std::shared_ptr<RunContext>& run);
    static QCoro::Task<> _stopLostRun(std::shared_ptr<RunContext> run);
    static QCoro::Task<> _startViaFfi(QString config);
    static QCoro::Task<> _awaitRunEnd(QCoro::Task<std::optional<ClashRunOutcome>> run,
                                      std::shared_ptr<RunContext> context);
    static void _onCoreRunFinished(const std::shared_ptr<RunContext>& context,
                                   const ClashRunOutcome& outcome);
    static QCoro::Task<> _terminateCore(bool announce);
    static QCoro::Task<> _stopInProcessCore();
    static void _markStopRequested();
    static void _emitDeadState();
    static void _emitState(ClashCoreStatus status);
    static void _recordObservability(const std::optional<ClashStartResult>& startResult = {},
                                     std::optional<CoreHealthState> stateOverride = {});
    static void _dispatchObservabilityEvent(const CoreObservabilityEvent& event);
};

}  // namespace tolvex
