#pragma once

#include <atomic>
#include <cstddef>

#include "core_runner.h"
#include "error.h"
#include "helper_settings.h"
#include "peer_check.h"
#include "thread_launcher.h"
#include "unique_fd.h"

namespace tolvex::helper {

// The daemon's Unix-socket server: one thread per connection, one request line in, one reply
// line out.
class HelperServer {
public:
    HelperServer(const HelperSettings& settings, CoreRunner& runner,
                 ThreadLauncher launch = launch_detached);

    // Sets up the socket and accepts connections; returns only when the set-up fails.
    Error run();

    // Serves one accepted connection from an allowed peer; the error, if any, is why the client
    // got no reply.
    Status handle_client(int fd);

private:
    Result<UniqueFd> listen_socket();
    void accept_one(int listen_fd);
    void serve(UniqueFd connection);

    // What a client sent: its bytes up to the first "\n" (kept), or up to the end of the stream.
    struct RequestLine {
        enum class Kind { Line, ClosedEarly, TooLong } kind;
        std::string bytes;
    };
    Result<RequestLine> read_line(int fd) const;

    const HelperSettings _settings;
    CoreRunner& _runner;
    const ThreadLauncher _launch;
    const PeerCheck _peers;
    std::atomic<std::size_t> _active{0};
};

}  // namespace tolvex::helper
