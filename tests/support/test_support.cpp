#include "support/test_support.h"

#include <QFile>
#include <QThread>

#include "common/clash_const.h"
#include "common/private_files.h"

namespace tolvex::test {

TempHome::TempHome() {
    _hadHome = qEnvironmentVariableIsSet("HOME");
    _previousHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(_dir.path()));
}

TempHome::~TempHome() {
    if (_hadHome) {
        qputenv("HOME", _previousHome);
    } else {
        qunsetenv("HOME");
    }
}

QString TempHome::useAsRuntimeDir() {
    const QString dir = ClashCoreConst::runtimeDir();
    ClashCoreConst::resetForTesting();
    ClashCoreConst::setAppSupportPath(dir);
    ensurePrivateDir(dir);
    return dir;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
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

}  // namespace tolvex::test
