#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "helper_settings.h"

namespace tolvex::helper::test {

using namespace std::chrono_literals;

// A fresh folder (mode 0700) removed with everything in it when the object goes.
class TempDir {
public:
    // In a folder of the build tree, which only the user running the tests can change (unlike
    // the system's temporary folder), so a core library in it passes the daemon's trust check.
    TempDir();
    explicit TempDir(const std::filesystem::path& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return _path; }
    std::filesystem::path operator/(const std::string& name) const { return _path / name; }

private:
    std::filesystem::path _path;
};

// Settings whose every path lies in `dir`, with no core library to find; the current user owns
// the library and may use the socket.
HelperSettings temp_settings(const TempDir& dir);

// Checks `condition` until it holds or `timeout` passes; returns its last answer.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s);

std::string read_file(const std::filesystem::path& path);

// Connects the Unix socket `fd` to `socket_path`.
bool connect_unix(int fd, const std::filesystem::path& socket_path);

// Sends `bytes` until the peer stops taking them (it may close before it has read everything);
// gives how many it took.
std::size_t send_all(int fd, const std::string& bytes);

// Everything that comes from `fd` until its end, or until the connection is reset.
std::string read_all(int fd);

// Connects to the Unix socket at `socket_path`, sends `bytes`, and reads until the daemon
// closes the connection. None when the connection cannot be made.
std::optional<std::string> exchange(const std::filesystem::path& socket_path,
                                    const std::string& bytes);

// In a child process of a root process: becomes `uid` (with the same number as its group and no
// other groups); false when the system refuses.
bool give_up_root_for(uid_t uid);

// Sends `line` from a child process that has given up root for `uid` (the caller must be root),
// and gives what the daemon answered, or a text in angle brackets that says what failed.
std::string request_as(uid_t uid, const std::filesystem::path& socket_path,
                       const std::string& line);

// Child processes that connect to `socket` and close again as fast as they can, as `uid` (the
// caller must be root), until they are stopped.
class ConnectFlood {
public:
    ConnectFlood(const std::filesystem::path& socket, int processes, uid_t uid);
    ~ConnectFlood() { stop(); }
    ConnectFlood(const ConnectFlood&) = delete;
    ConnectFlood& operator=(const ConnectFlood&) = delete;

    // Stops the processes; the connections they made in all.
    long long stop();

private:
    struct Child {
        pid_t pid;
        int counted;  // where the child writes its count
    };
    [[noreturn]] void flood(const std::filesystem::path& socket, uid_t uid, int report) const;

    int _stop[2] = {-1, -1};  // closed by the parent to stop the children
    std::vector<Child> _children;
    long long _made = 0;
};

// A JSON text nested `depth` arrays deep.
std::string nested_arrays(int depth);

// The test daemon as a real process on the paths of a folder in the system's temporary folder,
// where other users can reach its socket. Its standard error goes to a file there.
class TestDaemon {
public:
    struct Options {
        std::filesystem::path core_lib_dir;  // empty: a folder with no library in it
        uid_t allowed_uid = 0;
        // Instead of `allowed_uid`: the owner of this file is the one allowed user, as the
        // console's owner is in the product.
        std::optional<std::filesystem::path> console_device;
        std::chrono::milliseconds start_wait = 1500ms;
        std::chrono::milliseconds stop_wait = 10s;
        std::chrono::milliseconds read_timeout = 30s;
        std::chrono::milliseconds reply_timeout = 30s;
        std::optional<std::size_t> max_line_bytes;
        std::optional<std::size_t> line_budget_bytes;
        std::optional<std::size_t> max_connections;
        // Another daemon's folder to share the lock file of.
        std::optional<std::filesystem::path> lock_dir;
        // Elsewhere than in the daemon's own folder.
        std::optional<std::filesystem::path> socket_path;
    };

    explicit TestDaemon(Options options);
    ~TestDaemon();  // kills the process if it still runs
    TestDaemon(const TestDaemon&) = delete;
    TestDaemon& operator=(const TestDaemon&) = delete;

    // Waits for the line that says the socket is ready.
    bool wait_listening();

    // One request line (a "\n" is added) and the daemon's whole reply.
    std::string request(const std::string& line);

    // Waits for the process to end: its exit status, or none when it did not exit normally
    // within the time-out.
    std::optional<int> wait_exit();
    std::optional<int> signal_and_wait(int signal_number);

    std::string stderr_text() const { return read_file(_stderr_path); }
    const std::filesystem::path& stderr_path() const { return _stderr_path; }
    const std::filesystem::path& socket_path() const { return _socket; }
    const std::filesystem::path& lock_path() const { return _lock; }
    pid_t pid() const { return _pid; }
    std::filesystem::path work_dir() const { return _dir / "service"; }

private:
    TempDir _dir;
    std::filesystem::path _socket;
    std::filesystem::path _lock;
    std::filesystem::path _stderr_path;
    pid_t _pid = -1;
};

// A new folder in `dir` holding a copy of `library` (the stand-in core by default) as the daemon
// wants to find it: "libclash_ffi.dylib", owned by the current user, writable by it alone.
std::filesystem::path install_core(const TempDir& dir, const std::string& library = "");

// A configuration for the stand-in core on a free controller port, with its fault knobs.
std::string core_config(const std::string& knobs = "{}");

// Ends a stand-in core's run when the test says, not after a time a busy machine may outrun:
// knobs() are the fault knobs of a core that ends on its own once end() is called.
class CoreEndSwitch {
public:
    std::string knobs() const;
    void end() const;

private:
    TempDir _dir;
};

}  // namespace tolvex::helper::test
