/*
 * Shared test helpers: an environment variable that is set for a scope, a temporary HOME, the
 * setup of a runtime folder, a wait that polls while running the event loop, and readers for
 * files, permission bits and peak memory.
 */
#include "support/test_support.h"

#include <sys/stat.h>

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include "common/clash_const.h"
#include "common/private_files.h"

namespace tolvex::test {

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* name, const QByteArray& value)
    : _name(name), _previous(qgetenv(name)), _wasSet(qEnvironmentVariableIsSet(name)) {
    qputenv(_name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    if (_wasSet) {
        qputenv(_name, _previous);
    } else {
        qunsetenv(_name);
    }
}

// HOME points at the temporary folder for as long as the object lives; the scoped variable puts
// the old HOME back afterwards.
TempHome::TempHome() : _homeVariable("HOME", QFile::encodeName(_dir.path())) {}

QString TempHome::useAsRuntimeDir() {
    return useRuntimeDirUnderHome();
}

QString useRuntimeDirUnderHome() {
    // The runtime folder is read first. ClashCoreConst is then reset and pointed at that folder,
    // and the folder is created as a private one.
    const QString dir = ClashCoreConst::runtimeDir();
    ClashCoreConst::resetForTesting();
    ClashCoreConst::setAppSupportPath(dir);
    ensurePrivateDir(dir);
    return dir;
}

// Each round runs up to 10 ms of events so that sockets and timers make progress. After the
// deadline the condition is checked one last time, so a condition that turned true during the last
// round still counts.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);  // between two looks at the condition
    }
    return true;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// lstat does not follow symlinks. The mask keeps the permission and special bits: 0100600 gives
// 0600. On failure the EXPECT records an error, and the zeroed stat yields 0.
unsigned modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

void writeFileWithMode(const QString& path, const QByteArray& bytes, unsigned mode) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    file.close();
    // chmod runs after the write, so the final mode does not depend on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// VmHWM is given in kB: "VmHWM:   12345 kB" gives 12641280. The result is 0 when /proc/self/status
// is missing or has no such line.
qint64 peakResidentBytes() {
    const QByteArray status = readFile(QStringLiteral("/proc/self/status"));
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return 0;
}

}  // namespace tolvex::test
