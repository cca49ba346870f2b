#include "core_runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>

#include "core_folder.h"
#include "core_lock.h"
#include "json_reader.h"
#include "process_listens_on.h"
#include "stderr_line.h"
#include "utf8.h"

namespace tolvex::helper {
namespace {

// How often a stop asks the core again to shut down while it waits.
constexpr std::chrono::milliseconds shutdown_repeat{20};
// How often a start looks whether the core listens yet.
constexpr std::chrono::milliseconds listen_check_interval{10};

}  // namespace

// One accepted start, from its check of the state to the end of its core thread.
struct CoreRunner::CoreRun {
    explicit CoreRun(Requester by) : owner(std::move(by)) {}

    const Requester owner;
    // Set under the runner's mutex once the core thread has released the lock file and
    // recorded its outcome (or when it never came to be), in the same step as the outcome.
    bool finished = false;
    std::condition_variable finished_changed;
    // Set under the runner's mutex when the core thread, holding the lock file, calls the core.
    // Until then whatever listens in this process is not this run's core.
    bool core_called = false;
    // The outcome of the stop that is waiting for this run, for any stop that comes meanwhile;
    // none while no stop waits.
    std::shared_future<Status> stop_outcome;
    // What a start that gave up on this run's core wants the state to say once that core has
    // ended; none when a stop was asked for.
    std::optional<std::string> failure;
};

CoreRunner::CoreRunner(HelperSettings settings, ThreadLauncher launch)
    : _settings(std::move(settings)),
      _launch(std::move(launch)),
      _lib(_settings.core_lib_dir, _settings.trusted_owner) {}

CoreStatus CoreRunner::status() const {
    std::lock_guard lock(_mutex);
    const bool running = _run != nullptr && !_run->finished;
    return {_state, _last_error, running,
            running ? std::optional<Requester>(_run->owner) : std::nullopt};
}

Status CoreRunner::check_config(const std::optional<std::string>& config) const {
    if (!config) {
        return Error{"missing config"};
    }
    if (trim_unicode_whitespace(*config).empty()) {
        return Error{"empty config"};
    }
    if (config->size() > max_config_bytes) {
        return Error{"config too large (" + std::to_string(config->size()) + " bytes)"};
    }
    if (JsonReader::check_document(*config)) {
        return Error{"config is not valid JSON"};
    }
    return std::nullopt;
}

Status CoreRunner::start_core(std::optional<std::string> config, RequestOrder order,
                              Requester from) {
    if (Status s = check_config(config)) {
        return s;
    }
    Result<CoreEndpoints> endpoints = core_endpoints(*config);
    if (!endpoints.ok()) {
        return endpoints.error();
    }
    if (Result<void*> lib = _lib.handle(); !lib.ok()) {
        // Refused for a reason that someone has to put right on this machine: say which.
        Error refused{"load core library: " + lib.error().message};
        stderr_line(refused.message);
        return refused;
    }
    auto run = std::make_shared<CoreRun>(std::move(from));
    {
        std::lock_guard lock(_mutex);
        if (order < _latest_stop) {
            // Each connection has a thread of its own, so a stop that came after this start
            // may be served first; whoever sent it wants no core after it.
            return Error{"core stopped before it was ready"};
        }
        switch (_state) {
            case CoreState::Stopped:
            case CoreState::Failed:
                break;
            case CoreState::Starting:
            case CoreState::Running:
                if (_run != nullptr && _run->owner.uid != run->owner.uid) {
                    // Said plainly: the app's own stop would not end another user's core.
                    return Error{"core already " + std::string(status_text(_state)) +
                                 " for another user (uid " + std::to_string(_run->owner.uid) +
                                 "); it must be stopped first"};
                }
                return Error{"core already " + std::string(status_text(_state))};
            case CoreState::Stopping:
                return Error{"core is stopping"};
        }
        _state = CoreState::Starting;
        _last_error.reset();
        _run = run;
    }
    const bool launched =
        _launch([this, run, text = std::move(*config)] { run_core_thread(run, text); });
    if (!launched) {
        stderr_line("failed to spawn thread");
        std::lock_guard lock(_mutex);
        if (_run == run && _state == CoreState::Starting) {
            _state = CoreState::Failed;
            _last_error = "failed to spawn thread";
        }
        mark_finished(*run);
        return Error{"failed to spawn thread"};
    }

    return await_listening(run, endpoints.value());
}

Status CoreRunner::await_listening(const std::shared_ptr<CoreRun>& run,
                                   const CoreEndpoints& endpoints) {
    const auto deadline = std::chrono::steady_clock::now() + _settings.start_wait;
    std::vector<Endpoint> missing = endpoints.all();
    std::unique_lock lock(_mutex);
    while (_run == run && _state == CoreState::Starting) {
        if (run->core_called) {
            lock.unlock();
            std::erase_if(missing, process_listens_on);
            lock.lock();
        }
        if (missing.empty() && _run == run && _state == CoreState::Starting) {
            _state = CoreState::Running;
            return std::nullopt;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            break;
        }
        // A core thread that ends (a folder it refused, a core that failed) wakes this wait.
        run->finished_changed.wait_until(lock, std::min(deadline, now + listen_check_interval),
                                         [&run] { return run->finished; });
    }
    if (_run == run && _state == CoreState::Failed) {
        return Error{_last_error.value_or("core start failed")};
    }
    if (_run != run || _state != CoreState::Starting) {
        // A stop came in (and maybe another start after it): nothing of this start listens.
        return Error{"core stopped before it was ready"};
    }
    // A core that has not opened its ports by now may open them when the app already takes
    // them for another program's, or the ports may be held by someone else: it is stopped.
    std::string listed;
    for (const Endpoint& endpoint : missing) {
        listed += (listed.empty() ? "" : " and ") + endpoint.text();
    }
    const std::string failure = "core did not listen on " + listed + " within " +
                                std::to_string(_settings.start_wait.count()) + " ms";
    halt(lock, failure);
    return Error{failure};
}

void CoreRunner::run_core_thread(const std::shared_ptr<CoreRun>& run, const std::string& config) {
    UniqueFd lock_file;
    const Status outcome = run_under_lock(run, config, lock_file);
    // Before the state says the core has ended: a start that comes then must find the lock free.
    lock_file.reset();
    std::lock_guard lock(_mutex);
    if (_run == run) {
        if (_state == CoreState::Stopping) {
            // Asked to end, it ended, however long it took and whatever it said on its way out.
            _state = run->failure ? CoreState::Failed : CoreState::Stopped;
            _last_error = run->failure;
        } else {
            _state = CoreState::Failed;
            _last_error = outcome ? outcome->message : "core exited unexpectedly";
        }
    }
    mark_finished(*run);
}

Status CoreRunner::run_under_lock(const std::shared_ptr<CoreRun>& run, const std::string& config,
                                  UniqueFd& lock_file) {
    const uid_t owner = _settings.trusted_owner;
    Result<CoreFolder> daemon_folder = CoreFolder::open(_settings.daemon_dir, owner);
    if (!daemon_folder.ok()) {
        return daemon_folder.error();
    }
    Result<UniqueFd> lock = acquire_core_lock(daemon_folder.value());
    if (!lock.ok()) {
        return lock.error();
    }
    lock_file = std::move(lock).value();
    Result<CoreFolder> work_folder = CoreFolder::open(_settings.work_dir, owner);
    if (!work_folder.ok()) {
        return work_folder.error();
    }
    if (Result<CoreFolder> log_folder = work_folder.value().open_sub("log", owner);
        !log_folder.ok()) {
        return log_folder.error();
    }
    {
        // A stop that came before the core was called would find nothing to shut down.
        std::unique_lock lock(_mutex);
        _asks_done.wait(lock, [this] { return _asks_under_way == 0; });
        if (_run != run || _state == CoreState::Stopping) {
            return std::nullopt;
        }
        run->core_called = true;
    }
    return core_run_blocking(config, _settings.core_log_path().string(),
                             _settings.work_dir.string());
}

void CoreRunner::mark_finished(CoreRun& run) {
    run.finished = true;
    run.finished_changed.notify_all();
}

Status CoreRunner::core_run_blocking(const std::string& config, const std::string& log_path,
                                     const std::string& work_dir) {
    Result<ClashStartFn> start = _lib.symbol<ClashStartFn>("clash_start");
    if (!start.ok()) {
        return start.error();
    }
    Result<ClashFreeStringFn> free_string = _lib.symbol<ClashFreeStringFn>("clash_free_string");
    if (!free_string.ok()) {
        return free_string.error();
    }
    const struct {
        const std::string& text;
        const char* fault;
    } arguments[] = {{config, "config contains NUL"},
                     {log_path, "log path contains NUL"},
                     {work_dir, "cwd contains NUL"}};
    for (const auto& argument : arguments) {
        if (argument.text.find('\0') != std::string::npos) {
            return Error{argument.fault};
        }
    }
    char* result = start.value()(config.c_str(), log_path.c_str(), work_dir.c_str(), 1);
    if (result == nullptr) {
        return Error{"core panicked (null return from clash_start)"};
    }
    std::string text = utf8_lossy(result);
    free_string.value()(result);
    if (text.empty()) {
        return std::nullopt;
    }
    return Error{std::move(text)};
}

Status CoreRunner::stop_core(RequestOrder order) {
    std::unique_lock lock(_mutex);
    _latest_stop = std::max(_latest_stop, order);
    switch (_state) {
        case CoreState::Stopped:
        case CoreState::Failed:
            // After a stop's ok nothing has failed: an earlier run's error would read as this
            // stop's.
            _state = CoreState::Stopped;
            _last_error.reset();
            return std::nullopt;
        case CoreState::Stopping:
            if (_run->stop_outcome.valid()) {
                std::shared_future<Status> pending = _run->stop_outcome;
                // Whoever gave up on the core, this client wants it stopped.
                _run->failure.reset();
                lock.unlock();
                return pending.get();
            }
            // An earlier stop gave up waiting, and the core still runs: ask it again.
            break;
        case CoreState::Starting:
        case CoreState::Running:
            break;
    }
    return halt(lock, std::nullopt);
}

Status CoreRunner::halt(std::unique_lock<std::mutex>& lock, std::optional<std::string> failure) {
    _state = CoreState::Stopping;
    const std::shared_ptr<CoreRun> run = _run;
    run->failure = std::move(failure);
    std::promise<Status> outcome;
    run->stop_outcome = outcome.get_future().share();
    Status result;
    if (!shutdown_and_wait(run, lock)) {
        // The state stays stopping: the core may still hold its ports and the lock file, and
        // its thread records how it ended once it has.
        _last_error = "core did not stop within timeout";
        result = Error{"core stop timeout"};
    }
    run->stop_outcome = {};
    lock.unlock();
    outcome.set_value(result);
    return result;
}

bool CoreRunner::shutdown_and_wait(const std::shared_ptr<CoreRun>& run,
                                   std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    Result<ClashShutdownFn> shutdown = _lib.symbol<ClashShutdownFn>("clash_shutdown");
    lock.lock();
    // The library's shutdown reaches whatever core runs in it. So it is asked only while this
    // run's core thread lives (a later start comes only after it has ended), and a core thread
    // calls the core only once no ask is on its way: one looked at before this run ended must
    // not end the core of the start after it.
    const auto ask = [this, &run, &shutdown, &lock] {
        if (_run != run || run->finished || !shutdown.ok()) {
            return;
        }
        ++_asks_under_way;
        lock.unlock();
        shutdown.value()();
        lock.lock();
        if (--_asks_under_way == 0) {
            _asks_done.notify_all();
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + _settings.stop_wait;
    // The core hears a shutdown only once its run has begun inside the library: one asked for
    // while the core thread is still on its way into the call would be lost, and the core would
    // run on with nobody to stop it. So it is asked again until the core thread has ended.
    for (;;) {
        ask();
        const auto now = std::chrono::steady_clock::now();
        if (run->finished_changed.wait_until(lock, std::min(deadline, now + shutdown_repeat),
                                             [&run] { return run->finished; })) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
    }
}

}  // namespace tolvex::helper
