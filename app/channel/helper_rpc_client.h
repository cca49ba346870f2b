#pragma once

#include <chrono>
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "channel/helper_rpc_response.h"
#include "common/json.h"

namespace tolvex {

// The request object sent to the helper daemon: "id" (the current time in microseconds since
// the Unix epoch, as decimal text), "action", then every member of `parameters` (a JSON
// object) in its order.
Json buildHelperRequestEnvelope(const QString& action, const Json& parameters);

// Sends one request to the helper daemon and reads its one reply.
class HelperRpcClient {
public:
    virtual ~HelperRpcClient() = default;

    // Completes with the reply, whatever it says; throws HelperRpcError when no reply line
    // could be read within `timeout` (the client's default when none is given).
    virtual QCoro::Task<HelperRpcResponse> request(
        QString action, Json parameters, std::optional<std::chrono::milliseconds> timeout) = 0;
};

}  // namespace tolvex
