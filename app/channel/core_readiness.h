#pragma once

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

#include "channel/core_controller_settings.h"

namespace tolvex {

// Waits until a freshly started core's controller answers "/version" with HTTP 200.
class CoreReadiness {
public:
    struct Settings {
        // Pause between two probes.
        std::chrono::milliseconds probeInterval{500};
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

    // Probes at once and then after every pause until the controller answers. False once the
    // probes have failed long and often enough, at the deadline, or as soon as `coreGone`
    // says the core has failed or died.
    QCoro::Task<bool> waitForCoreReady(CoreControllerSettings controller,
                                       std::function<bool()> coreGone) const;

private:
    Settings _settings;
};

}  // namespace tolvex
