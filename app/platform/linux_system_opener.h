#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>

#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "platform/platform.h"

namespace tolvex {

// The system's opener could not be started (it is missing or not executable).
class SystemOpenerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Addresses go to the desktop's browser through QDesktopServices; files and folders go to the
// system's opener command ("xdg-open" here, "open" on macOS), found on PATH when it runs.
class LinuxSystemOpener final : public SystemOpener {
public:
    static const char* defaultProgram();
    static constexpr std::chrono::milliseconds kDefaultTimeout{10000};

    // The program and how long a run is waited for are seams for tests.
    explicit LinuxSystemOpener(QString program = QString::fromLatin1(defaultProgram()),
                               std::chrono::milliseconds timeout = kDefaultTimeout);

    void openUrl(const QUrl& url) override;

    // Runs the opener with `path` as its one argument, never through a shell, and completes
    // when it has exited; its exit status and output are not examined. An opener still running
    // after the time-out is no longer waited for and left to end on its own, because it may
    // have become the application it opened. Throws SystemOpenerError when it cannot be
    // started.
    QCoro::Task<> openPath(QString path) override;

    // Lets go of the openers still running without stopping them.
    ~LinuxSystemOpener() override;

private:
    QString _program;
    std::chrono::milliseconds _timeout;
    // Holds the runs no longer waited for until they end, or until the opener goes.
    std::unique_ptr<QObject> _unwaited = std::make_unique<QObject>();
};

}  // namespace tolvex
