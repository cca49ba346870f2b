#pragma once

#include <optional>

#include "support/test_support.h"

namespace tolvex::test {

// Sets the process's local time zone (TZ) for the life of the object, then puts the old one
// back. Local-time conversions follow at once.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<ScopedEnvironmentVariable> _zone;
};

}  // namespace tolvex::test
