#pragma once

#include <QtGlobal>

#include "common/json.h"

namespace tolvex {

// The free-time reply.
struct FreeTime {
    // 1 when time has just been granted.
    qint64 quantity = 0;
    // The time granted, in milliseconds.
    qint64 time = 0;

    static FreeTime fromJson(const Json& object);
    Json toJson() const;

    bool operator==(const FreeTime&) const = default;
};

}  // namespace tolvex
