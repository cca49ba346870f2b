#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core_endpoints.h"
#include "core_library.h"
#include "core_state.h"
#include "error.h"
#include "helper_settings.h"
#include "thread_launcher.h"
#include "unique_fd.h"

namespace tolvex::helper {

// What "status" reports.
struct CoreStatus {
    CoreState state = CoreState::Stopped;
    std::optional<std::string> last_error;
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
    // its controller and mixed ports; fails when it ends first, when a stop comes first, or when
    // the settings' start wait passes first (then the core is stopped).
    Status start_core(std::optional<std::string> config);

    // Asks the core to shut down and waits for its thread (at most the settings' stop wait).
    // A stop that comes while another is waiting shares that one's outcome.
    Status stop_core();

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
    // Under `lock`, with the state starting or running: stops the current run. Once its core
    // has ended the state is stopped, or failed with `failure` when it is given (a start that
    // gave up on the core).
    Status halt(std::unique_lock<std::mutex>& lock, std::optional<std::string> failure);
    Status shutdown_and_wait(const std::shared_ptr<CoreRun>& run,
                             std::optional<std::string> failure);
    void mark_finished(const std::shared_ptr<CoreRun>& run);

    const HelperSettings _settings;
    const ThreadLauncher _launch;
    CoreLibrary _lib;

    mutable std::mutex _mutex;
    CoreState _state = CoreState::Stopped;
    std::optional<std::string> _last_error;
    // The run that the state describes. A core thread or a stop that belongs to another run
    // (an earlier one, replaced by a later start) never writes the state.
    std::shared_ptr<CoreRun> _run;
};

}  // namespace tolvex::helper
