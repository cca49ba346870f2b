#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace tolvex::helper {

// A TCP address and port that the core is to listen on, as a client on this machine connects
// to it. Port 0 leaves the port to the core: then any port on that address counts.
struct Endpoint {
    int family = 0;  // AF_INET or AF_INET6
    std::array<std::uint8_t, 16> address{};  // the first 4 bytes for AF_INET
    std::uint16_t port = 0;

    // "127.0.0.1:9090", "[::1]:9090"; with port 0, "127.0.0.1 (any port)".
    std::string text() const;
};

// Where a configuration makes the core listen: its controller, and its mixed proxy port when it
// opens one. A start is answered only once this process listens on all of them: the app sends
// the controller secret to the one and points the system proxy at the other.
struct CoreEndpoints {
    Endpoint controller;
    std::optional<Endpoint> mixed;

    std::vector<Endpoint> all() const;
};

// Read from a configuration that passed the start's JSON check. The controller is the first of
// "external-controller", "external_controller", "externalController" that is not null, else
// "experimental" / "clash_api" / "external_controller", else 127.0.0.1:9090; a host that is
// empty, a wildcard or "localhost" means 127.0.0.1, which is where the app connects. The mixed
// port is "mixed-port" when it is a whole number from 1 to 65535 (0, the default, opens none).
// An address that names no IP address and port is an error: where the core would listen could
// not be checked. So is a text this reader cannot read although the start's check passed it
// (a number beyond a double), "config is not valid JSON": it may name members all the same.
Result<CoreEndpoints> core_endpoints(std::string_view config);

}  // namespace tolvex::helper
