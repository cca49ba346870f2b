#include "common/child_process_group.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <unistd.h>

#include <QProcess>

namespace tolvex {
namespace {

// The groups followed, in pages that are never freed: a signal handler, on whichever thread the
// signal lands, may walk them while a run is added or cleared.
struct ChildGroupPage {
    std::array<std::atomic<pid_t>, 16> groups{};
    std::atomic<ChildGroupPage*> next{nullptr};
};
static_assert(std::atomic<pid_t>::is_always_lock_free &&
              std::atomic<ChildGroupPage*>::is_always_lock_free);

constinit ChildGroupPage firstChildGroupPage;

std::atomic<pid_t>* claimChildGroupSlot(pid_t group) {
    for (ChildGroupPage* page = &firstChildGroupPage;;) {
        for (std::atomic<pid_t>& slot : page->groups) {
            pid_t free = 0;
            if (slot.compare_exchange_strong(free, group)) {
                return &slot;
            }
        }
        ChildGroupPage* next = page->next.load();
        if (next == nullptr) {
            auto* added = new ChildGroupPage;
            if (page->next.compare_exchange_strong(next, added)) {
                next = added;
            } else {
                delete added;
            }
        }
        page = next;
    }
}

}  // namespace

ChildProcessGroup ChildProcessGroup::start(QProcess& process, QIODevice::OpenMode mode) {
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(mode);
    return ChildProcessGroup(process);
}

ChildProcessGroup::ChildProcessGroup(QProcess& process) {
    const auto child = static_cast<pid_t>(process.processId());
    if (process.state() == QProcess::NotRunning || child <= 0) {
        return;
    }
    // The child makes its group before it runs the program; made here too, so that the group
    // stands before it is followed, whichever of the two comes first.
    ::setpgid(child, child);
    _slot = claimChildGroupSlot(child);
    // Qt has reaped the child when it says so. What it left running in its group goes with
    // it: a program that finishes the command later would change the system after the run
    // counted as done. The group's number stays taken while any member lives, so the kill
    // reaches only them; once the group is empty the number is free for others, and nothing
    // is sent to it again.
    _reaped = QObject::connect(&process, &QProcess::stateChanged,
                               [this](QProcess::ProcessState state) {
                                   if (state == QProcess::NotRunning) {
                                       kill();
                                       _release();
                                   }
                               });
}

ChildProcessGroup::~ChildProcessGroup() {
    kill();
    _release();
}

void ChildProcessGroup::kill() const {
    const pid_t group = _slot != nullptr ? _slot->load() : 0;
    if (group > 0) {
        ::kill(-group, SIGKILL);
    }
}

void ChildProcessGroup::_release() {
    QObject::disconnect(_reaped);
    if (_slot != nullptr) {
        _slot->store(0);
        _slot = nullptr;
    }
}

void ChildProcessGroup::killAll() noexcept {
    const int saved = errno;
    for (ChildGroupPage* page = &firstChildGroupPage; page != nullptr; page = page->next.load()) {
        for (const std::atomic<pid_t>& slot : page->groups) {
            const pid_t group = slot.load();
            if (group > 0) {
                ::kill(-group, SIGKILL);
            }
        }
    }
    errno = saved;
}

}  // namespace tolvex
