#pragma once

#include <QString>

#include "channel/clash_core_client.h"
#include "channel/mac_helper_client.h"

namespace tolvex::test {

// The core client's waits cut to a test's scale; stops keep a grace fit for a busy machine.
ClashCoreClient::Timing fastCoreTiming();

// The helper client pointed at `socketPath`, trusting a daemon run by this user, with bounds
// generous enough for a real daemon process on a busy machine. `clock` replaces the one that
// times the reuse of a ping answer.
void useHelperAt(const QString& socketPath, MacHelperClient::Clock clock = {});

}  // namespace tolvex::test
