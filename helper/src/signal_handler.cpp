/*
 * Routes SIGINT and SIGTERM through a self-pipe: the handler writes one byte, and a detached
 * thread blocked on the read end stops the core and ends the process.
 */
#include "signal_handler.h"

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "thread_launcher.h"
#include "unique_fd.h"

namespace tolvex::helper {
namespace {

int signal_pipe_write = -1;

void on_signal(int signal_number) {
    // errno is saved and restored because the handler may run between a failing call and the code
    // that reads its errno.
    const int saved = errno;
    const char byte = static_cast<char>(signal_number);
    // A full pipe makes the write fail at once; the byte already waiting there is enough to wake
    // the thread.
    [[maybe_unused]] const ssize_t n = ::write(signal_pipe_write, &byte, 1);
    errno = saved;
}

}  // namespace

Status setup_signal_handler(CoreRunner& runner) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return system_error("signal pipe");
    }
    // The handler must never block, whatever the thread does with the pipe.
    if (!set_close_on_exec(fds[0]) || !set_close_on_exec(fds[1]) ||
        ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK) != 0) {
        return system_error("signal pipe");
    }
    signal_pipe_write = fds[1];

    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets calls interrupted elsewhere in the daemon resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal_number : {SIGINT, SIGTERM}) {
        if (::sigaction(signal_number, &action, nullptr) != 0) {
            return system_error("register signal handler");
        }
    }
    const int read_end = fds[0];
    if (!launch_detached([&runner, read_end] {
            char byte = 0;
            while (::read(read_end, &byte, 1) < 0 && errno == EINTR) {
            }
            runner.stop_core();  // its outcome changes nothing: the process ends either way
            ::_exit(0);
        })) {
        return Error{"failed to spawn thread"};
    }
    return std::nullopt;
}

}  // namespace tolvex::helper
