/*
 * Builds the error, with its message as the exception's text.
 */
#include "channel/helper_rpc_error.h"

namespace tolvex {

HelperRpcError::HelperRpcError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), _kind(kind) {}

}  // namespace tolvex
