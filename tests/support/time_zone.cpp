#include "support/time_zone.h"

#include <ctime>

namespace tolvex::test {

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    _zone.emplace("TZ", zone);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    // The old zone must be back before the C library reads it again.
    _zone.reset();
    tzset();
}

}  // namespace tolvex::test
