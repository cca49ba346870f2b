#pragma once

#include <stdexcept>

#include <QString>

namespace tolvex {

// A request to the helper daemon that got no reply line to read.
class HelperRpcError : public std::runtime_error {
public:
    enum class Kind {
        // The socket could not be reached (no daemon installed, nobody listening) or the
        // connection broke: expected whenever the helper is missing.
        socket,
        // The connection or the reply line took longer than the request's bound.
        timeout,
        // The reply bytes are not valid UTF-8.
        decoding,
        // The daemon closed the connection without sending a line.
        noElement,
        // The process serving the socket is not the one the app trusts; nothing was sent.
        untrustedPeer,
    };

    HelperRpcError(Kind kind, const QString& message);

    Kind kind() const { return _kind; }

private:
    Kind _kind;
};

}  // namespace tolvex
