#include "common/app_logger.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QMessageLogContext>
#include <QStringList>
#include <QtGlobal>

#include "common/clash_const.h"
#include "common/held_secrets.h"
#include "common/log_text.h"
#include "common/private_files.h"

namespace tolvex {
namespace {

const char* levelName(AppLogLevel level) {
    switch (level) {
        case AppLogLevel::debug:
            return "DEBUG";
        case AppLogLevel::info:
            return "INFO";
        case AppLogLevel::warn:
            return "WARN";
        case AppLogLevel::error:
            return "ERROR";
    }
    return "INFO";
}

const char* moduleName(LogModule module) {
    switch (module) {
        case LogModule::ui:
            return "ui";
        case LogModule::http:
            return "http";
        case LogModule::proxy:
            return "proxy";
        case LogModule::traffic:
            return "traffic";
        case LogModule::vpn:
            return "vpn";
        case LogModule::core:
            return "core";
    }
    return "ui";
}

// Entries below this level are dropped.
constexpr AppLogLevel kLowestLevel = AppLogLevel::info;

// Everything the logger owns. One mutex serialises building, rotating and writing a line, so
// lines never interleave and the byte count stays exact whichever thread logs.
struct LoggerState {
    std::mutex mutex;
    QString filePath;
    int fd = -1;
    qint64 byteCount = 0;
    AppLogger::Clock clock;
    // The formatted date and time up to the seconds, reused while the second is the same.
    std::time_t cachedSecond = -1;
    char cachedPrefix[64] = {};
    bool installed = false;
    QtMessageHandler previousHandler = nullptr;
    // Set once standard error has been told that lines are lost, until a line is written again.
    bool toldWriteFailure = false;
};

LoggerState& state() {
    static LoggerState s;
    return s;
}

// A print made while the logger hands a message on to the previous handler must not come back
// into the log a second time.
thread_local bool tNoCapture = false;

// The logger's own trouble goes to standard error: the log cannot tell it.
void sayOnStderr(const QString& text) {
    std::fprintf(stderr, "Tolvex: %s\n", text.toLocal8Bit().constData());
}

// Never through a link at the log's place: a link planted there would have the log, and what
// it tells of the account, appended to a file of another's choosing.
PrivateFile openLogFile(const QString& path, bool truncate) {
    const PrivateFile file = openPrivateFile(path, O_WRONLY | O_APPEND | (truncate ? O_TRUNC : 0));
    if (file.path.error == ELOOP) {
        sayOnStderr(QStringLiteral("%1 is a link, which the log does not follow; remove it to have "
                                   "a log")
                        .arg(path));
    }
    return file;
}

// Local time in ISO-8601 extended form without a zone: milliseconds always, microseconds only
// when they are not zero.
void appendTimestamp(LoggerState& s, std::string& out) {
    using namespace std::chrono;
    const auto now = s.clock ? s.clock() : system_clock::now();
    const qint64 micros = duration_cast<microseconds>(now.time_since_epoch()).count();
    qint64 seconds = micros / 1'000'000;
    qint64 fraction = micros % 1'000'000;
    if (fraction < 0) {
        fraction += 1'000'000;
        --seconds;
    }
    if (seconds != s.cachedSecond) {
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm local{};
        ::localtime_r(&t, &local);
        std::snprintf(s.cachedPrefix, sizeof s.cachedPrefix, "%04d-%02d-%02dT%02d:%02d:%02d",
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec);
        s.cachedSecond = t;
    }
    char tail[16];
    const int millis = static_cast<int>(fraction / 1000);
    const int restMicros = static_cast<int>(fraction % 1000);
    const int n = restMicros != 0
                      ? std::snprintf(tail, sizeof tail, ".%03d%03d", millis, restMicros)
                      : std::snprintf(tail, sizeof tail, ".%03d", millis);
    out.append(s.cachedPrefix);
    out.append(tail, static_cast<size_t>(n));
}

// Runs with the mutex held.
void rotateIfNeeded(LoggerState& s, qint64 lineBytes) {
    if (s.fd < 0 || s.byteCount + lineBytes <= AppLogger::kMaxFileBytes) {
        return;
    }
    ::close(s.fd);
    s.fd = -1;
    const QString rotated = s.filePath + QStringLiteral(".1");
    QFile::remove(rotated);
    if (QFile::exists(s.filePath)) {
        QFile::rename(s.filePath, rotated);
    }
    s.fd = openLogFile(s.filePath, /*truncate=*/true).fd;
    s.byteCount = 0;
}

QString formatModuleLine(LogModule module, const QString& message) {
    return u'[' + QString::fromLatin1(moduleName(module)).toUpper() + QStringLiteral("] ") +
           message;
}

// The one entry that spans lines: the stack trace goes on below, a line of it per line.
QString formatErrorLine(const QString& message, const AppLogger::OptionalText& error,
                        const AppLogger::OptionalText& stackTrace) {
    QString line = logSafeText(message);
    if (error) {
        line += QStringLiteral(": ") + logSafeText(*error);
    }
    if (stackTrace) {
        // Masked whole first: a held secret may span the lines it is split into.
        for (const QString& frame : HeldSecrets::masked(*stackTrace).split(u'\n')) {
            line += u'\n' + logSafeText(frame);
        }
    }
    return line;
}

// Qt's messages quote what they were given (an address opened, a request's URL), so they are
// cleaned before they reach the file or standard error.
void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The logger cleans what it writes; standard error gets the cleaned text below.
    if (!tNoCapture && !message.isEmpty()) {
        // Qt reports its own failures (painting, layout, a broken connection) as criticals.
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            AppLogger::error(message);
        } else {
            AppLogger::info(message);
        }
    }
    const QString safe = logSafeText(message);
    const QtMessageHandler previous = state().previousHandler;
    tNoCapture = true;
    if (previous) {
        previous(type, context, safe);
    }
    tNoCapture = false;
}

}  // namespace

QString toString(AppLogLevel level) {
    return QStringLiteral("AppLogLevel.") + QString::fromLatin1(levelName(level)).toLower();
}

QString toString(LogModule module) {
    return QStringLiteral("LogModule.") + QString::fromLatin1(moduleName(module));
}

bool AppLogger::init() {
    LoggerState& s = state();
    const QString folder = ClashCoreConst::logPath();
    QStringList tightened;
    {
        std::lock_guard lock(s.mutex);
        if (s.fd >= 0) {
            ::close(s.fd);
            s.fd = -1;
        }
        s.toldWriteFailure = false;
        const PrivatePath dir = ensurePrivateDir(folder);
        if (!dir) {
            return false;
        }
        s.filePath = folder + QStringLiteral("/app.log");
        const PrivateFile file = openLogFile(s.filePath, /*truncate=*/false);
        if (file.fd < 0) {
            return false;
        }
        s.fd = file.fd;
        struct stat st {};
        s.byteCount = ::fstat(s.fd, &st) == 0 ? static_cast<qint64>(st.st_size) : 0;
        if (dir.tightened) {
            tightened << folder;
        }
        if (file.path.tightened) {
            tightened << s.filePath;
        }
    }
    info(QStringLiteral("app logger initialized"));
    for (const QString& path : tightened) {
        warn(tightenedNotice(path));
    }
    return true;
}

void AppLogger::install() {
    LoggerState& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.installed) {
            return;
        }
        s.installed = true;
    }
    s.previousHandler = qInstallMessageHandler(captureMessage);
}

void AppLogger::info(const QString& message) {
    _persist(AppLogLevel::info, logSafeText(message));
}

void AppLogger::warn(const QString& message) {
    _persist(AppLogLevel::warn, logSafeText(message));
}

void AppLogger::error(const QString& message, const OptionalText& error,
                      const OptionalText& stackTrace) {
    _persist(AppLogLevel::error, formatErrorLine(message, error, stackTrace));
}

void AppLogger::ui(const QString& message, AppLogLevel level) {
    logModule(LogModule::ui, level, message);
}
void AppLogger::http(const QString& message, AppLogLevel level) {
    logModule(LogModule::http, level, message);
}
void AppLogger::proxy(const QString& message, AppLogLevel level) {
    logModule(LogModule::proxy, level, message);
}
void AppLogger::traffic(const QString& message, AppLogLevel level) {
    logModule(LogModule::traffic, level, message);
}
void AppLogger::vpn(const QString& message, AppLogLevel level) {
    logModule(LogModule::vpn, level, message);
}
void AppLogger::core(const QString& message, AppLogLevel level) {
    logModule(LogModule::core, level, message);
}

void AppLogger::httpError(const QString& message, const QString& error,
                          const OptionalText& stackTrace) {
    logModuleError(LogModule::http, message, error, stackTrace);
}
void AppLogger::proxyError(const QString& message, const QString& error,
                           const OptionalText& stackTrace) {
    logModuleError(LogModule::proxy, message, error, stackTrace);
}
void AppLogger::trafficError(const QString& message, const QString& error,
                             const OptionalText& stackTrace) {
    logModuleError(LogModule::traffic, message, error, stackTrace);
}
void AppLogger::vpnError(const QString& message, const QString& error,
                         const OptionalText& stackTrace) {
    logModuleError(LogModule::vpn, message, error, stackTrace);
}
void AppLogger::coreError(const QString& message, const QString& error,
                          const OptionalText& stackTrace) {
    logModuleError(LogModule::core, message, error, stackTrace);
}

void AppLogger::logModule(LogModule module, AppLogLevel level, const QString& message) {
    _persist(level, formatModuleLine(module, logSafeText(message)));
}

void AppLogger::logModuleError(LogModule module, const QString& message, const OptionalText& error,
                               const OptionalText& stackTrace) {
    _persist(AppLogLevel::error,
             formatModuleLine(module, formatErrorLine(message, error, stackTrace)));
}

void AppLogger::setClockForTesting(Clock clock) {
    LoggerState& s = state();
    std::lock_guard lock(s.mutex);
    s.clock = std::move(clock);
    s.cachedSecond = -1;
}

void AppLogger::closeForTesting() {
    LoggerState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.fd >= 0) {
        ::close(s.fd);
    }
    s.fd = -1;
    s.filePath.clear();
    s.byteCount = 0;
}

void AppLogger::_persist(AppLogLevel level, const QString& message) {
    LoggerState& s = state();
    const QByteArray text = message.toUtf8();
    std::lock_guard lock(s.mutex);
    if (s.fd < 0 || level < kLowestLevel) {
        return;
    }
    std::string line;
    line.reserve(static_cast<size_t>(text.size()) + 40);
    line.push_back('[');
    appendTimestamp(s, line);
    line.append("] ");
    line.append(levelName(level));
    line.push_back(' ');
    line.append(text.constData(), static_cast<size_t>(text.size()));
    line.push_back('\n');
    const auto bytes = static_cast<qint64>(line.size());
    rotateIfNeeded(s, bytes);
    if (s.fd < 0) {
        return;
    }
    if (writeAll(s.fd, line.data(), line.size())) {
        s.byteCount += bytes;
        s.toldWriteFailure = false;
    } else if (!s.toldWriteFailure) {
        // A full disk would otherwise leave the log silently empty.
        s.toldWriteFailure = true;
        sayOnStderr(QStringLiteral("the log %1 cannot be written (%2); its lines are lost until "
                                   "it can")
                        .arg(s.filePath, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

}  // namespace tolvex
