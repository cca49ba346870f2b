#include "daemon.h"

#include "allocator_setup.h"
#include "core_runner.h"
#include "helper_server.h"
#include "signal_handler.h"
#include "stderr_line.h"

namespace tolvex::helper {

int run_daemon(const HelperSettings& settings) {
    give_large_blocks_back_when_freed();
    // Process-wide and never freed: detached core, stop and signal threads use it until the
    // process ends.
    static CoreRunner* const runner = new CoreRunner(settings);
    if (Status s = setup_signal_handler(*runner)) {
        stderr_line("tolvex-helper: cannot handle signals: " + s->message);
        return 101;
    }
    HelperServer server(settings, *runner);
    const Error failure = server.run();
    stderr_line("tolvex-helper error: " + failure.message);
    // The daemon cannot serve, whatever kept it from its socket: whoever launched it learns so
    // from the exit status.
    return 1;
}

}  // namespace tolvex::helper
