#pragma once

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

#include "channel/core_controller_settings.h"

namespace tolvex {

// Waits until a freshly started core's controller answers "/version" with HTTP 200.
class CoreReadiness {
public:
    // What the wait looks at besides the probes, so that only the core that was started is
    // ever taken as started, whatever else answers at its address.
    struct Watch {
        // The core can no longer be the one that answers: it reported its own failure, its run
        // ended, or its start was called off. Looked at before and after every probe.
        std::function<bool()> gone;
        // Whether what listens at the controller's address is the core that was started.
        // Nothing is sent before it says so: the probe carries the controller's secret. Unset
        // when that cannot be seen from here (a core in another process).
        std::function<bool()> holdsAddress;
        // Whether a core that runs elsewhere runs (its host says so once it listens), asked
        // before a probe is sent, so nothing goes to an address before that core holds it,
        // and again once the probe was answered. Unset for a core whose end this process
        // hears of by itself.
        std::function<QCoro::Task<bool>()> stillRuns;
    };

    struct Settings {
        // Pause between two probes.
        std::chrono::milliseconds probeInterval{500};
        // While the started core is not yet seen holding its address, when the wait first looks
        // again within that pause; each later look waits twice as long as the one before. The
        // core's worker binds moments after its run begins, and a look costs no request, but
        // each walks every descriptor of the process on the loop: a core slow to bind was
        // looked at a hundred times a pause.
        std::chrono::milliseconds addressRecheck{5};
        // How long a probe may go without a byte moving, the connection included.
        std::chrono::milliseconds connectTimeout{800};
        // How long a probe may take in all, so a controller that trickles never holds it.
        std::chrono::milliseconds answerTimeout{2000};
        // The wait gives up at this point whatever happened.
        std::chrono::milliseconds deadline{20000};
        // ... and earlier once this much time has passed and failedProbeLimit probes failed.
        std::chrono::milliseconds failedProbeGrace{3000};
        int failedProbeLimit = 6;
    };

    explicit CoreReadiness(Settings settings) : _settings(settings) {}

    // One GET of "/version" straight to the controller, never through a proxy (the system
    // proxy may point at this very core); true for HTTP 200. Every failure is false.
    QCoro::Task<bool> probeCore(CoreControllerSettings controller) const;

    // Probes at once and then after every pause until the controller answers and `watch`
    // agrees that the answer is the started core's. False once the probes have failed long and
    // often enough (a pause in which the address was never seen held counts as a failed
    // probe), at the deadline, or as soon as `watch.gone` says so. A probe that had to wait for
    // the address goes out as soon as it is seen held, not at the end of the pause.
    QCoro::Task<bool> waitForCoreReady(CoreControllerSettings controller, Watch watch) const;

private:
    // Looks at `watch.holdsAddress` after addressRecheck and then at twice the wait each time,
    // until it says yes, the core is gone or `pause` is over.
    QCoro::Task<> _awaitAddress(const Watch& watch, std::chrono::milliseconds pause) const;

    Settings _settings;
};

}  // namespace tolvex
