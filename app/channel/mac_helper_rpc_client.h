#pragma once

#include <chrono>
#include <optional>

#include <sys/types.h>

#include <QString>

#include "channel/helper_rpc_client.h"

namespace tolvex {

// The helper client over the daemon's Unix-domain socket: one connection per request, nothing
// retried. Only a socket served by the trusted user (root) is sent anything.
class MacHelperRpcClient : public HelperRpcClient {
public:
    // The bound of a request that names none ("ping", "status").
    static constexpr std::chrono::milliseconds kDefaultTimeout{2000};

    struct Settings {
        QString socketPath = QStringLiteral("/var/run/com.tolvex.helper.sock");
        std::chrono::milliseconds defaultTimeout = kDefaultTimeout;
        // Tests run the daemon as themselves and trust their own uid instead.
        uid_t trustedPeerUid = 0;
    };

    MacHelperRpcClient() = default;
    explicit MacHelperRpcClient(Settings settings);

    const QString& socketPath() const { return _settings.socketPath; }
    std::chrono::milliseconds defaultTimeout() const { return _settings.defaultTimeout; }

    // The connection and then the reply line may each take `timeout`; a reply line that is
    // not a JSON object is a response with ok false, not a failure.
    QCoro::Task<HelperRpcResponse> request(
        QString action, Json parameters, std::optional<std::chrono::milliseconds> timeout) override;

private:
    Settings _settings;
};

}  // namespace tolvex
