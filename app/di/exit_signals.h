#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QObject>
#include <QTimer>

class QSocketNotifier;

namespace tolvex {

// Ends the app on SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl-C, a closed terminal)
// through the exit it is given, the tray's Exit, so that the core stops, the system proxy is put
// back and a pending save is written. The handler only writes the signal's number into a socket
// pair, which the event loop reads; nothing else runs inside the handler. The exit has `bound`
// to end the process; after that the runs of child processes still going are killed
// (ChildProcessGroup::killAll), the pending save is written and the process ends at once. A
// second signal kills those runs and ends the process at once, from the handler itself.
//
// One at a time, made on the event loop's thread; the earlier handlers come back when it goes.
class ExitSignals : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kExitBound{5};

    explicit ExitSignals(std::function<void()> exit,
                         std::chrono::milliseconds bound = kExitBound);
    ~ExitSignals() override;
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

private:
    void _onSignal();
    void _endNow();

    std::function<void()> _exit;
    std::chrono::milliseconds _bound;
    int _pair[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> _notifier;
    QTimer _overdue;
    int _signal = 0;
};

}  // namespace tolvex
