#pragma once

#include <optional>

#include <QString>

namespace tolvex {

// The port that a core's start failure says it could not bind because it is in use, as the
// network stacks of the cores and the C library word it ("listen tcp 127.0.0.1:7890: bind:
// address already in use", "failed to bind 127.0.0.1:7890: Address already in use (os error
// 48)"): the last port named before those words. None for a failure of another kind, or one
// that names no port from 1 to 65535.
std::optional<quint16> portInUseIn(const QString& coreFailure);

}  // namespace tolvex
