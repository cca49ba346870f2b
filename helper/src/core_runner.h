#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <sys/types.h>

#include "core_endpoints.h"
#include "core_library.h"
#include "core_state.h"
#include "error.h"
#include "helper_settings.h"
#include "thread_launcher.h"
#include "unique_fd.h"

namespace tolvex::helper {

// Where a request stands in the order in which the server accepted connections: a later
// connection's request has a larger number. 0 for one that came through no connection.
using RequestOrder = std::uint64_t;

// Who asks for a start: the user on the other end of the connection, and what the client
// calls the run.
struct Requester {
    uid_t uid = 0;
    std::optional<std::string> run;
};

// What "status" reports.
struct CoreStatus {
    CoreState state = CoreState::Stopped;
    std::optional<std::string> last_error;
    // Whether the core thread of the latest start has not ended: until it has, its core may
    // run, hold its ports and the lock file, whatever way it is on towards its end.
    bool running = false;
    // While `running`: who started that core, so that an app can tell its own from another
    // user's or another app's.
    std::optional<Requester> owner;
};

// Runs at most one proxy core at a time on a thread of its own, under the machine-wide lock
// file. One mutex guards the state; it is held only for short reads and writes, never while the
// library loads or runs, while sleeping or waiting, or while files or threads are made.
class CoreRunner {
public:
    explicit CoreRunner(HelperSettings settings, ThreadLauncher launch = launch_detached);
    CoreRunner(const CoreRunner&) = delete;
    CoreRunner& operator=(const CoreRunner&) = delete;

    // Checks the configuration and starts the core thread. Succeeds once the core listens on
    // its controller and mixed ports; fails when it ends first, when a stop comes first (also
    // one accepted after this start that was served before it), or when the settings' start
    // wait passes first (then the core is stopped).
    Status start_core(std::optional<std::string> config, RequestOrder order = 0,
                      Requester from = {});

    // Asks the core to shut down and waits for its thread (at most the settings' stop wait).
    // A stop that comes while another is waiting shares that one's outcome; one that comes
    // after an earlier stop gave up on a core that still runs asks and waits again.
    Status stop_core(RequestOrder order = 0);

    CoreStatus status() const;

private:
    struct CoreRun;

    Status check_config(const std::optional<std::string>& config) const;
    void run_core_thread(const std::shared_ptr<CoreRun>& run, const std::string& config);
    // Checks the core's folders, takes the lock file into `lock_file` and runs the core; the
    // outcome is what the core thread records.
    Status run_under_lock(const std::shared_ptr<CoreRun>& run, const std::string& config,
                          UniqueFd& lock_file);
    Status core_run_blocking(const std::string& config, const std::string& log_path,
                             const std::string& work_dir);
    Status await_listening(const std::shared_ptr<CoreRun>& run, const CoreEndpoints& endpoints);
    // Under `lock`, with the current run's core thread alive: stops that run. Once its core
    // has ended the state is stopped, or failed with `failure` when it is given (a start that
    // gave up on the core). Returns with `lock` unlocked.
    Status halt(std::unique_lock<std::mutex>& lock, std::optional<std::string> failure);
    // Under `lock`: asks the core to shut down until its thread has ended (true) or the stop
    // wait has passed (false).
    bool shutdown_and_wait(const std::shared_ptr<CoreRun>& run, std::unique_lock<std::mutex>& lock);
    // Under the mutex: the core thread of `run` has ended.
    static void mark_finished(CoreRun& run);

    const HelperSettings _settings;
    const ThreadLauncher _launch;
    CoreLibrary _lib;

    mutable std::mutex _mutex;
    CoreState _state = CoreState::Stopped;
    std::optional<std::string> _last_error;
    // The latest in the order of the stops served so far: a start accepted before it has
    // been overtaken and must not bring a core up after the stop's answer.
    RequestOrder _latest_stop = 0;
    // The run that the state describes. A start replaces it only once its core thread has
    // ended, and a core thread that belongs to another run never writes the state.
    std::shared_ptr<CoreRun> _run;
    // Calls of the library's shutdown under way, which a core thread waits out before it calls
    // the core.
    int _asks_under_way = 0;
    std::condition_variable _asks_done;
};

}  // namespace tolvex::helper
