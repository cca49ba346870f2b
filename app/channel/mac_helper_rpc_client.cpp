#include "channel/mac_helper_rpc_client.h"

#include "channel/helper_exchange.h"

namespace tolvex {

MacHelperRpcClient::MacHelperRpcClient(Settings settings) : _settings(std::move(settings)) {}

QCoro::Task<HelperRpcResponse> MacHelperRpcClient::request(
    QString action, Json parameters, std::optional<std::chrono::milliseconds> timeout) {
    QByteArray line =
        QByteArray::fromStdString(buildHelperRequestEnvelope(action, parameters).dump());
    line += '\n';
    // A named target, not a braced temporary: g++ 12 destroys a braced aggregate handed by
    // value to a coroutine without having copied it properly.
    HelperExchange::Target target{_settings.socketPath, _settings.trustedPeerUid};
    const QString reply = co_await HelperExchange::run(std::move(target), std::move(line),
                                                       timeout.value_or(_settings.defaultTimeout));
    co_return HelperRpcResponse::fromJsonLine(reply);
}

}  // namespace tolvex
