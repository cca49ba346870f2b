/*
 * cleanSystemProxy lists the enabled services once, then runs four state commands for each service
 * in turn, awaiting each before the next; the first failing run throws out of both loops.
 */
#include "services/system_proxy_plugin.h"

#include <array>

namespace tolvex {

SystemProxyPlugin::SystemProxyPlugin(NetworksetupTool tool) : _tool(std::move(tool)) {}

QCoro::Task<> SystemProxyPlugin::cleanSystemProxy() const {
    static const std::array<QString, 4> kStateVerbs = {
        QStringLiteral("-setautoproxystate"), QStringLiteral("-setwebproxystate"),
        QStringLiteral("-setsecurewebproxystate"), QStringLiteral("-setsocksfirewallproxystate")};
    const QStringList services = co_await _tool.listEnabledServices();
    for (const QString& service : services) {
        for (const QString& verb : kStateVerbs) {
            const QStringList arguments = {verb, service, QStringLiteral("off")};
            co_await _tool.run(arguments);
        }
    }
}

}  // namespace tolvex
