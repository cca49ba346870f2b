#pragma once

#include <QDateTime>
#include <QString>

namespace tolvex {

// Dates written the way a locale writes them, from the platform's locale data as it was when
// the app was built.
class LocaleDateFormat {
public:
    LocaleDateFormat() = delete;

    // The locale's numeric year-month-day date, a blank, and its 24-hour hour and minute, for
    // the wall-clock time of `time` in its own time zone ("3/7/2025 14:05" in en_US). Always
    // the Gregorian calendar, whatever the locale's default. `localeName` is a catalogue name
    // such as "en_US", "pt_BR" or "fa".
    static QString numericDateAndTime(const QDateTime& time, const QString& localeName);
};

}  // namespace tolvex
