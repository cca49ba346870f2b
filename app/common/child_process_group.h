#pragma once

#include <atomic>

#include <sys/types.h>

#include <QIODevice>
#include <QMetaObject>

class QProcess;

namespace tolvex {

// A child process started as the leader of a process group of its own, followed until Qt has
// reaped it. Killing the group takes along whatever the child started (a shell script's own
// commands), which killing the child alone would leave running; so does the child's end, for
// whatever it left behind in its group. A program that leaves the group (a new session of its
// own) is beyond reach.
//
// The end of the app kills every group still followed (killAll): a child that outlives the app
// can still change the system after it, and the coroutine waiting on it, the one that would
// kill it, never resumes once the process ends.
class ChildProcessGroup {
public:
    // Starts `process` (its program and arguments set) as QProcess::start(mode) does. Returned
    // in place, so the follower's address stays what the process's signals reach.
    [[nodiscard]] static ChildProcessGroup start(QProcess& process, QIODevice::OpenMode mode);

    // Kills the group when it is still followed: whatever owned it did not wait for its end.
    ~ChildProcessGroup();
    ChildProcessGroup(const ChildProcessGroup&) = delete;
    ChildProcessGroup& operator=(const ChildProcessGroup&) = delete;

    // Kills the child and everything in its group; nothing once the child has been reaped, as
    // its number may then belong to another process.
    void kill() const;

    // Kills every group still followed, of every thread. Safe inside a signal handler.
    static void killAll() noexcept;

private:
    explicit ChildProcessGroup(QProcess& process);
    void _release();

    std::atomic<pid_t>* _slot = nullptr;
    QMetaObject::Connection _reaped;
};

}  // namespace tolvex
