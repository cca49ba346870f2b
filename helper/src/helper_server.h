#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <sys/un.h>

#include "core_runner.h"
#include "error.h"
#include "helper_settings.h"
#include "line_budget.h"
#include "peer_check.h"
#include "refusal_log.h"
#include "thread_launcher.h"
#include "unique_fd.h"

namespace tolvex::helper {

// The daemon's Unix-socket server: one thread per connection of an allowed peer, one request
// line in, one reply line out.
class HelperServer {
public:
    HelperServer(const HelperSettings& settings, CoreRunner& runner,
                 ThreadLauncher launch = launch_detached);

    // Sets up the socket and accepts connections; returns only when the set-up fails, with why.
    Error run();

    // Serves one accepted connection from an allowed peer `uid`, the `order`-th accepted; the
    // error, if any, is why the client got no reply.
    Status handle_client(int fd, RequestOrder order = 0, uid_t uid = 0);

private:
    Result<UniqueFd> listen_socket();
    // Clears the socket's path of what is not a live daemon of ours, saying what it removed.
    Status clear_socket_path(const sockaddr_un& address);
    void accept_next(int listen_fd);
    void serve(UniqueFd connection, RequestOrder order, uid_t uid);

    // How the reading of a request line ended; the line itself is kept up to (without) its
    // first "\n", or up to the end of the stream.
    enum class LineEnd { Line, ClosedEarly, TooLong, OverBudget };
    Result<LineEnd> read_line(int fd, std::vector<char>& line, LineBudget::Lease& lease) const;
    // The reply line to what the client sent; none when it gets none.
    Result<std::optional<std::string>> reply_to(int fd, RequestOrder order, uid_t uid);
    Status write_reply(int fd, std::string_view reply) const;

    const HelperSettings _settings;
    CoreRunner& _runner;
    const ThreadLauncher _launch;
    const PeerCheck _peers;
    std::atomic<std::size_t> _active{0};
    // Connections accepted so far (by the accepting thread alone): the threads that serve
    // them may take their turns in any order, and a stop must end a start accepted before it.
    RequestOrder _accepted = 0;
    LineBudget _budget;
    RefusalLog _refusals;
};

}  // namespace tolvex::helper
