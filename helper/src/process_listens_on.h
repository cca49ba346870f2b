#pragma once

#include "core_endpoints.h"

namespace tolvex::helper {

// Whether this process holds a listening TCP socket that takes the connections made to
// `endpoint`: one bound to its address, or to the wildcard address of its family (an IPv6
// wildcard that also takes IPv4 counts for IPv4), on its port (any port when it is 0).
//
// How the daemon tells that the core it runs is the one listening there, and not another program
// that took the port first: the core runs in this process, the kernel hands a connection to the
// most specific listener, and nobody else can listen on an address and port this process holds.
// The app makes the same check of its in-process core with its own copy: the daemon shares no
// code with the app.
bool process_listens_on(const Endpoint& endpoint);

}  // namespace tolvex::helper
