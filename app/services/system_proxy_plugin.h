#pragma once

#include <qcoro/qcorotask.h>

#include "services/networksetup_tool.h"

namespace tolvex {

// Our own form of the platform's system proxy plug-in. The app uses one thing of it: the clean
// step, for a restore that finds no saved settings to write back.
class SystemProxyPlugin {
public:
    explicit SystemProxyPlugin(NetworksetupTool tool = NetworksetupTool());

    // Switches the automatic, web, secure-web and SOCKS proxies off on every enabled network
    // service, one command after another. Throws NetworksetupError at the first command that
    // cannot run; the services after it are left as they are.
    QCoro::Task<> cleanSystemProxy() const;

private:
    NetworksetupTool _tool;
};

}  // namespace tolvex
