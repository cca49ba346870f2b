#pragma once

#include <QTemporaryDir>

#include "channel/mac_helper_client.h"

namespace tolvex::test {

// A daemon installed on this machine would otherwise run the cores of tests and benchmarks
// that never meant to reach one: the helper client's defaults name a socket in `folder`, where
// nothing serves, unless a test starts a daemon of its own. `folder` outlives the run.
inline void keepInstalledHelperAway(const QTemporaryDir& folder) {
    MacHelperClient::Settings helper;
    helper.rpc.socketPath = folder.filePath(QStringLiteral("helper.sock"));
    MacHelperClient::setDefaultsForTesting(helper);
}

}  // namespace tolvex::test
