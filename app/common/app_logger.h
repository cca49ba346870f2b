#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QString>

namespace tolvex {

enum class AppLogLevel { debug, info, warn, error };
enum class LogModule { ui, http, proxy, traffic, vpn, core };

// "AppLogLevel.info", "LogModule.vpn": the names other records and logs use for these values.
QString toString(AppLogLevel level);
QString toString(LogModule module);

// The app's one log file, "app.log" in the log folder, rotated into "app.log.1" before it would
// pass 20 MiB. Entries below info are dropped, and so is everything before init() has opened
// the file. Every line is handed to the kernel as it is written, so a crash loses nothing that
// was logged. Safe to call from any thread: Qt's message handler runs wherever a message is
// printed. Every text is made safe for the log first (logSafeText): no secret, and one line
// per entry but for an error's stack trace.
//
// The file and its folder are the owner's alone (0600, 0700; opening tightens them and says so
// in the log), and a link at the file's place is not followed. What the log cannot tell it
// says on standard error: a link refused, and once, until a line gets through again, that
// lines cannot be written (a full disk).
class AppLogger {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using OptionalText = std::optional<QString>;

    static constexpr qint64 kMaxFileBytes = 20 * 1024 * 1024;

    AppLogger() = delete;

    // Opens (creating its folder) the log file from ClashCoreConst::logPath() and writes
    // "app logger initialized". Returns false when the file cannot be opened (a link at its
    // place included); entries are then dropped until a later init() succeeds.
    static bool init();

    // Routes Qt's debug, info and warning messages into the log as info entries and its
    // critical and fatal ones as error entries, and on to the handler that was installed
    // before. Only the first call has an effect.
    static void install();

    static void info(const QString& message);
    static void warn(const QString& message);
    static void error(const QString& message, const OptionalText& error = std::nullopt,
                      const OptionalText& stackTrace = std::nullopt);

    static void ui(const QString& message, AppLogLevel level = AppLogLevel::info);
    static void http(const QString& message, AppLogLevel level = AppLogLevel::info);
    static void proxy(const QString& message, AppLogLevel level = AppLogLevel::info);
    static void traffic(const QString& message, AppLogLevel level = AppLogLevel::info);
    static void vpn(const QString& message, AppLogLevel level = AppLogLevel::info);
    static void core(const QString& message, AppLogLevel level = AppLogLevel::info);

    static void httpError(const QString& message, const QString& error,
                          const OptionalText& stackTrace = std::nullopt);
    static void proxyError(const QString& message, const QString& error,
                           const OptionalText& stackTrace = std::nullopt);
    static void trafficError(const QString& message, const QString& error,
                             const OptionalText& stackTrace = std::nullopt);
    static void vpnError(const QString& message, const QString& error,
                         const OptionalText& stackTrace = std::nullopt);
    static void coreError(const QString& message, const QString& error,
                          const OptionalText& stackTrace = std::nullopt);

    static void logModule(LogModule module, AppLogLevel level, const QString& message);
    static void logModuleError(LogModule module, const QString& message, const OptionalText& error,
                               const OptionalText& stackTrace = std::nullopt);

    // Test seams: a fixed clock for the time stamps, and closing the file so that a test can
    // start the logger again on another folder.
    static void setClockForTesting(Clock clock);
    static void closeForTesting();

private:
    static void _persist(AppLogLevel level, const QString& message);
};

}  // namespace tolvex
