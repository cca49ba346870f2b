#include "support/time_zone.h"

#include <ctime>

#include <QtGlobal>

namespace tolvex::test {

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    _hadZone = qEnvironmentVariableIsSet("TZ");
    _previous = qgetenv("TZ");
    qputenv("TZ", zone);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (_hadZone) {
        qputenv("TZ", _previous);
    } else {
        qunsetenv("TZ");
    }
    tzset();
}

}  // namespace tolvex::test
