/*
 * Test seams for the core and helper clients: a shortened timing profile, and helper settings
 * aimed at a socket the test chooses.
 */
#include "support/core_client_seams.h"

#include <chrono>
#include <utility>

#include <unistd.h>

namespace tolvex::test {

using namespace std::chrono_literals;

ClashCoreClient::Timing fastCoreTiming() {
    ClashCoreClient::Timing timing;
    timing.preStartWait = 10ms;
    timing.readiness.probeInterval = 20ms;
    timing.readiness.failedProbeGrace = 200ms;
    timing.ffiStopGrace = 5s;
    return timing;
}

void useHelperAt(const QString& socketPath, MacHelperClient::Clock clock) {
    // getuid() makes the client accept only a peer running as this test's user, so a daemon the
    // test starts itself passes.
    MacHelperClient::Settings settings{
        .rpc = {.socketPath = socketPath, .defaultTimeout = 20s, .trustedPeerUid = ::getuid()},
        .startTimeout = 60s};
    // An empty clock leaves the settings' default clock in place.
    if (clock) {
        settings.clock = std::move(clock);
    }
    MacHelperClient::setForTesting(std::move(settings));
}

}  // namespace tolvex::test
