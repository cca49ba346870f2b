/*
 * Tests process_listens_on against real IPv4 sockets on free ports, made in this process or in a
 * forked child. Across the cases an endpoint counts only when a socket of this process listens on
 * it: port 0 counts when a loopback listener exists, a wildcard listener covers another address,
 * and neither a bound socket that does not listen nor another process's listener counts.
 */
#include "process_listens_on.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "unique_fd.h"

namespace tolvex::helper {
namespace {

// A TCP socket on `address` (IPv4) and a free port; listening unless `listen` is false.
UniqueFd bound_socket(const char* address, bool listen = true) {
    // The zeroed struct leaves sin_port at 0, so bind picks a free port, which port_of reads back
    // afterwards.
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in in{};
    in.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &in.sin_addr);
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&in), sizeof in), 0);
    if (listen) {
        EXPECT_EQ(::listen(fd.get(), 4), 0);
    }
    return fd;
}

std::uint16_t port_of(const UniqueFd& fd) {
    sockaddr_in in{};
    socklen_t size = sizeof in;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&in), &size);
    return ntohs(in.sin_port);
}

Endpoint loopback(std::uint16_t port) {
    return Endpoint{AF_INET, {127, 0, 0, 1}, port};
}

TEST(ProcessListensOnTest, CountsOnlyThisProcessesListenersThatTakeTheConnections) {
    const UniqueFd on_loopback = bound_socket("127.0.0.1");
    const std::uint16_t port = port_of(on_loopback);
    EXPECT_TRUE(process_listens_on(loopback(port)));
    EXPECT_TRUE(process_listens_on(loopback(0)));  // the core picks the port
    EXPECT_FALSE(process_listens_on(Endpoint{AF_INET, {127, 0, 0, 2}, port}));
    EXPECT_FALSE(process_listens_on(Endpoint{AF_INET6, {}, port}));

    const UniqueFd wildcard = bound_socket("0.0.0.0");
    EXPECT_TRUE(process_listens_on(Endpoint{AF_INET, {127, 0, 0, 2}, port_of(wildcard)}));

    const UniqueFd not_listening = bound_socket("127.0.0.1", false);
    EXPECT_FALSE(process_listens_on(loopback(port_of(not_listening))));
}

// Another program that took the port first is not our core, however it answers.
TEST(ProcessListensOnTest, AListenerOfAnotherProcessDoesNotCount) {
    // The child sends its port through the pipe only once its socket listens, so the parent's read
    // also waits for the listener to exist.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        const UniqueFd squatter = bound_socket("127.0.0.1");
        const std::uint16_t port = port_of(squatter);
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &port, sizeof port);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    std::uint16_t port = 0;
    ASSERT_EQ(::read(ready[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    ::close(ready[0]);
    EXPECT_FALSE(process_listens_on(loopback(port)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace tolvex::helper
