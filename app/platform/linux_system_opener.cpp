#include "platform/linux_system_opener.h"

#include <memory>
#include <utility>

#include <QDesktopServices>
#include <QProcess>
#include <QtGlobal>

#include "common/app_logger.h"
#include "common/once_event.h"

namespace tolvex {

const char* LinuxSystemOpener::defaultProgram() {
#if defined(Q_OS_MACOS)
    return "open";
#else
    return "xdg-open";
#endif
}

namespace {

// One run of the opener, which the opener may let go of while it runs.
class OpenerRun : public QProcess {
public:
    // Forgets the program without stopping it: a QProcess that goes while its program runs
    // kills it. The program is still this process's child; once it ends it waits to be reaped
    // until this process ends too.
    void release() { setProcessState(QProcess::NotRunning); }
};

}  // namespace

LinuxSystemOpener::LinuxSystemOpener(QString program, std::chrono::milliseconds timeout)
    : _program(std::move(program)), _timeout(timeout) {}

LinuxSystemOpener::~LinuxSystemOpener() {
    for (OpenerRun* run : _unwaited->findChildren<OpenerRun*>(Qt::FindDirectChildrenOnly)) {
        run->release();
    }
}

void LinuxSystemOpener::openUrl(const QUrl& url) {
    if (!QDesktopServices::openUrl(url)) {
        // Without the query: message pages carry the session token there.
        AppLogger::warn(QStringLiteral("no browser took the address %1")
                            .arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery |
                                                     QUrl::RemoveFragment)));
    }
}

QCoro::Task<> LinuxSystemOpener::openPath(QString path) {
    auto process = std::make_unique<OpenerRun>();
    // A program that cannot be started emits no "finished", so its error ends the wait too.
    OnceEvent ended;
    QObject::connect(process.get(), &QProcess::finished, &ended, &OnceEvent::fire);
    QObject::connect(
        process.get(), &QProcess::errorOccurred, &ended,
        [raw = process.get(), &ended](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart || raw->state() == QProcess::NotRunning) {
                ended.fire();
            }
        });
    process->setProgram(_program);
    process->setArguments(QStringList(path));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    co_await ended.wait(_timeout);

    if (process->error() == QProcess::FailedToStart) {
        throw SystemOpenerError(
            QStringLiteral("could not start the system opener \"%1\" (%2); install it (Debian: "
                           "xdg-utils) or put it on PATH to open files and folders")
                .arg(_program, process->errorString())
                .toStdString());
    }
    if (process->state() != QProcess::NotRunning) {
        AppLogger::info(QStringLiteral("%1 is still running after %2 ms; no longer waiting for it")
                            .arg(_program)
                            .arg(_timeout.count()));
        // Deleting a running QProcess would kill it; it goes once it ends, or is let go of with
        // the opener.
        QProcess* running = process.release();
        running->setParent(_unwaited.get());
        QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
    }
}

}  // namespace tolvex
