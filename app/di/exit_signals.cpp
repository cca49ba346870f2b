/*
 * Turns SIGTERM, SIGINT and SIGHUP into one call of the given exit on the event loop. The handler
 * only writes the signal's number into one end of a socket pair. A QSocketNotifier on the other
 * end wakes _onSignal, which logs the signal, starts the overdue timer and calls the exit. If the
 * bound passes first, _endNow kills the child runs, writes the save and ends the process. The
 * file-scope values the handler reads are set before sigaction installs it.
 */
#include "di/exit_signals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "common/app_logger.h"
#include "common/child_process_group.h"
#include "common/global_data.h"

namespace tolvex {
namespace {

// earlier[i] keeps the handler that kExitSignals[i] had before, so both arrays share this order.
constexpr std::array kExitSignals{SIGTERM, SIGINT, SIGHUP};

// What the handler may touch: plain values, written before the handlers are installed.
volatile sig_atomic_t writeEnd = -1;
// Zero until the first signal; the handler reads it to tell a second signal from the first.
volatile sig_atomic_t received = 0;
std::array<struct sigaction, kExitSignals.size()> earlier{};

// The shell convention of 128 plus the signal number: SIGINT (2) ends with 130, SIGTERM (15) with
// 143.
int exitCodeOf(int signal) {
    return 128 + signal;
}

// A second signal does not wait for the loop: it kills the child runs and calls _exit, which skips
// static destructors and atexit handlers. On the first, errno is saved and restored around write
// because the interrupted code may be about to read it. The write goes to a non-blocking socket,
// so the handler never waits on it.
extern "C" void onExitSignal(int signal) {
    if (received != 0) {
        ChildProcessGroup::killAll();
        ::_exit(exitCodeOf(signal));
    }
    received = signal;
    const int saved = errno;
    const char number = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(writeEnd, &number, 1);
    errno = saved;
}

QString nameOf(int signal) {
    switch (signal) {
        case SIGTERM:
            return QStringLiteral("SIGTERM");
        case SIGINT:
            return QStringLiteral("SIGINT");
        case SIGHUP:
            return QStringLiteral("SIGHUP");
        default:
            return QStringLiteral("signal %1").arg(signal);
    }
}

}  // namespace

ExitSignals::ExitSignals(std::function<void()> exit, std::chrono::milliseconds bound)
    : _exit(std::move(exit)), _bound(bound) {
    // Non-blocking so that neither the handler's write nor the read loop in _onSignal can block;
    // close-on-exec so child processes do not inherit the ends.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, _pair) != 0) {
        throw std::runtime_error("cannot make the socket pair for exit signals");
    }
    // Set before the handlers are installed below, so the first signal already finds the write
    // end.
    writeEnd = _pair[0];
    received = 0;
    _notifier = std::make_unique<QSocketNotifier>(_pair[1], QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, this, &ExitSignals::_onSignal);
    _overdue.setSingleShot(true);
    QObject::connect(&_overdue, &QTimer::timeout, this, &ExitSignals::_endNow);

    struct sigaction action {};
    action.sa_handler = &onExitSignal;
    sigemptyset(&action.sa_mask);
    // Lets system calls that the signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kExitSignals.size(); ++i) {
        ::sigaction(kExitSignals[i], &action, &earlier[i]);
    }
}

// The earlier handlers come back before the descriptors are closed, so a later signal reaches them
// and not this class's handler.
ExitSignals::~ExitSignals() {
    for (std::size_t i = 0; i < kExitSignals.size(); ++i) {
        ::sigaction(kExitSignals[i], &earlier[i], nullptr);
    }
    _notifier.reset();
    writeEnd = -1;
    ::close(_pair[0]);
    ::close(_pair[1]);
}

void ExitSignals::_onSignal() {
    char number = 0;
    // Drains every queued byte; on an empty non-blocking socket read returns -1, which ends the
    // loop. Only the first number acts; later ones are read and dropped.
    while (::read(_pair[1], &number, 1) == 1) {
        if (_signal != 0) {
            continue;
        }
        _signal = number;
        AppLogger::info(QStringLiteral("%1 received: exiting as the tray's Exit does")
                            .arg(nameOf(_signal)));
        // The bound counts from the moment the exit is asked for.
        _overdue.start(_bound);
        _exit();
    }
}

void ExitSignals::_endNow() {
    AppLogger::warn(QStringLiteral("The exit did not end within %1 ms of %2; ending now")
                        .arg(_bound.count())
                        .arg(nameOf(_signal)));
    // The exit code is that of the first signal handled.
    ChildProcessGroup::killAll();
    GlobalData::flushPendingSave();
    ::_exit(exitCodeOf(_signal));
}

}  // namespace tolvex
