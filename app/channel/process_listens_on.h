#pragma once

#include <QHostAddress>

namespace tolvex {

// Whether this process holds a listening TCP socket that takes the connections made to
// `address`:`port`: one bound to that address, or to the wildcard address of its family (an
// IPv6 wildcard that also takes IPv4 counts for IPv4), on that port.
//
// How the app tells that a controller answering on this machine is the core it runs in process
// and not another program that took the port first: the kernel hands a connection to the most
// specific listener, and nobody else can listen on an address and port this process holds.
bool processListensOn(const QHostAddress& address, quint16 port);

}  // namespace tolvex
