#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>

#include <sys/types.h>

namespace tolvex::helper {

// The largest configuration that a start accepts.
inline constexpr std::size_t max_config_bytes = 4194304;

// Room for the largest configuration a start accepts even when JSON escaping has made six bytes
// of every byte, and for the rest of the request.
inline constexpr std::size_t longest_request_line = 6 * max_config_bytes + 65536;

// Every path, time and limit of the daemon. The defaults are the shipped daemon's fixed values;
// only the test daemon changes them.
struct HelperSettings {
    std::filesystem::path socket_path = "/var/run/com.tolvex.helper.sock";
    // The daemon's folder, which holds the lock file "core.lock".
    std::filesystem::path daemon_dir = "/Library/Application Support/com.tolvex";
    // The core's working directory; its log goes to "log/clash.log" below it.
    std::filesystem::path work_dir = "/Library/Application Support/com.tolvex/service";
    // Where "libclash_ffi.dylib" is looked for; empty means the folder of the running executable.
    std::filesystem::path core_lib_dir;
    // Besides root, the one user who may own the core library, the folders above it and the
    // core's own folders, so that nobody else can put code into a root process or steer what it
    // creates. Root too in the shipped daemon; the test daemon names the user running it.
    uid_t trusted_owner = 0;

    // Besides root, the one user that may talk to the daemon; none means the console user, the
    // owner of `console_device` when the connection comes in.
    std::optional<uid_t> allowed_user;
    std::filesystem::path console_device = "/dev/console";

    // How long a start waits for the core to listen on its controller and mixed ports, and a
    // stop for the core thread to end. A start answers as soon as the core listens, so the
    // wait costs a healthy core nothing; it is a deadline for a slow one. Before the daemon
    // waited for the listeners, it answered after 1.5 s and the app went on probing the
    // controller for up to some 3.5 s more (it gives up once 3 s have passed and six probes,
    // 500 ms apart, failed): 5 s accept a core as late as the app did then.
    std::chrono::milliseconds start_wait{5000};
    std::chrono::milliseconds stop_wait{10000};

    // A client has this long to send its whole request line, and as long again to take the
    // whole reply.
    std::chrono::milliseconds read_timeout{30000};
    std::chrono::milliseconds reply_timeout{30000};
    std::size_t max_line_bytes = longest_request_line;
    // What the request lines being read may hold in all, over every connection: two of the
    // longest at once.
    std::size_t line_budget_bytes = 2 * longest_request_line;
    std::size_t max_connections = 64;

    std::filesystem::path core_log_path() const { return work_dir / "log" / "clash.log"; }
};

}  // namespace tolvex::helper
