#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <sys/types.h>

#include <QString>
#include <qcoro/qcorotask.h>

#include "channel/mac_helper_rpc_client.h"
#include "common/plain_exception.h"

namespace tolvex {

// The daemon turned this user away: it serves root and the console user only, and the console
// now belongs to someone else (a fast user switch). What is asked of it from here on is refused
// too, until the console is this user's again.
class HelperRefused : public PlainException {
public:
    using PlainException::PlainException;
};

// The calls the app makes of the privileged helper daemon, through one process-wide
// MacHelperRpcClient made at first use.
class MacHelperClient {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // How long an availability answer, true or false, is reused, counted from the start of the
    // "ping" that gave it.
    static constexpr std::chrono::milliseconds kAvailabilityLifetime{5000};

    // The bound of a stop: the daemon waits up to 10 s for its core to end before it answers.
    static constexpr std::chrono::milliseconds kStopTimeout{15000};

    MacHelperClient() = delete;

    // Whether the daemon answers "ping" with ok. Never fails: a failure is false, logged
    // unless it is a socket error (the daemon is simply not installed).
    static QCoro::Task<bool> isAvailable();

    // Asks the daemon to run the core with `config`, which is sent exactly as given, as the
    // run called `run` (the daemon names it in "status" while that core runs). Completes when
    // the daemon reports success; otherwise throws PlainException with the daemon's error
    // ("helper start failed" when it gives none; HelperRefused when it turned this user away),
    // or HelperRpcError when no reply came. A daemon's error is cut as any outside text is.
    static QCoro::Task<> startCore(QString config, QString corePath, QString logPath,
                                   QString workDir, QString run = {});

    // Asks the daemon to stop its core, waiting `timeout` (the stop bound when none is given).
    // Fails like startCore, with "helper stop failed" as the default error.
    static QCoro::Task<> stopCore(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Whether the daemon reports its core running ("status"), with the daemon's last error
    // when it does not. A core the daemon calls "stopping" runs. Throws like startCore when no
    // reply came, and std::runtime_error when the reply does not say "running" true or false.
    struct CoreRunning {
        bool running = false;
        QString error;
        // The daemon's own word for its core: "running", "stopping", "stopped" (a stop ended
        // it), "failed" (it ended by itself or never came up), ...
        QString status;
        // While it runs, who started it: the run its start named (empty for none), and the
        // user. None when the daemon does not say.
        std::optional<QString> run;
        std::optional<uid_t> uid;

        // Whether the core that runs is the run `ownRun` of this very user.
        bool isRunOf(const QString& ownRun) const;
    };
    static QCoro::Task<CoreRunning> coreRunning();

    // The bound of a start, 30 s; a stop that cleans up after a failed start waits as long.
    static std::chrono::milliseconds startTimeout();

    struct Settings {
        MacHelperRpcClient::Settings rpc;
        std::chrono::milliseconds startTimeout{30000};
        std::chrono::milliseconds stopTimeout = kStopTimeout;
        // Monotonic, so a change of the wall clock never stretches or ends a cached answer.
        Clock clock = [] { return std::chrono::steady_clock::now(); };
    };
    // Test seams: replace the client, its bounds and the clock, dropping any cached answer;
    // resetForTesting goes back to the defaults. Those are the shipped values until
    // setDefaultsForTesting replaces them, which the tests' main does first of all: no test
    // may reach a daemon that is installed on the machine.
    static void setForTesting(Settings settings);
    static void resetForTesting();
    static void setDefaultsForTesting(Settings settings);
};

}  // namespace tolvex
