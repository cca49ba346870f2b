#pragma once

#include <optional>

#include <sys/types.h>

#include <QtGlobal>

namespace tolvex {

// The user id of the process at the other end of a connected Unix-domain socket, as the
// kernel recorded it when the connection was made; none when the system does not tell.
std::optional<uid_t> socketPeerUid(qintptr descriptor);

}  // namespace tolvex
