#pragma once

#include <chrono>
#include <functional>

#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/event_bus.h"
#include "model/app_data.h"

namespace tolvex {

struct SaveAppDataOptions {
    // Write now (dropping a pending debounced save) instead of 500 ms after the last call.
    bool immediate = false;
};

// The process-wide holder of the app's persisted state and of the app-wide event bus. The
// state lives in the preferences store as compact JSON text under "app_data"; it is loaded
// once at start-up and saved after changes, at once or debounced. Runs on the app's loop.
class GlobalData {
public:
    static constexpr std::chrono::milliseconds kSaveDebounce{500};
    static inline const QString kAppDataKey = QStringLiteral("app_data");
    // Where a stored state that could not be read is kept instead of being lost.
    static inline const QString kUnreadableAppDataKey = QStringLiteral("app_data_unreadable");

    using Clock = std::function<QDateTime()>;

    GlobalData() = delete;

    // The live state: a new record until init() has read a stored one.
    static AppData& appData();
    static EventBus& eventBus();

    // Loads the stored state and stamps the install day on the first run. Each part of the
    // state (a member of its object) is read on its own: a part that cannot be read starts from
    // its new-record value, and the rest is read. A part of that kind, or a whole state that is
    // no object, is logged and kept under kUnreadableAppDataKey (a part only when it is short
    // enough to be something the user made); start-up never stops on it.
    static QCoro::Task<> init();

    // The stored day, unchanged, unless it is blank; then the UTC day of `now` (2025-03-07).
    static QString resolveInstallDay(const QString& stored, const QDateTime& now);

    // Never throws: a failed write is logged as "saveAppData failed". Without a preferences
    // store it does nothing.
    static void saveAppData(SaveAppDataOptions options = {});

    // Writes a save still waiting on its debounce now and pushes the store to disk. Also runs
    // when the app's event loop quits, so a change made just before Exit is kept.
    static void flushPendingSave();
    static bool hasPendingSave();

    // Test seams: the clock that stamps the install day, and a fresh state between cases.
    static void setClockForTesting(Clock clock);
    static void resetForTesting();
};

}  // namespace tolvex
