#pragma once

#include <memory>

#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace tolvex::test {

// A WebSocket server on 127.0.0.1 for one client that answers the handshake only when the test
// says so and after that answers nothing at all: no pong, no close, no frame. Stands in for a
// peer that is slow to accept or that went away without a word.
class SilentWebSocketPeer {
public:
    SilentWebSocketPeer();
    ~SilentWebSocketPeer();
    SilentWebSocketPeer(const SilentWebSocketPeer&) = delete;
    SilentWebSocketPeer& operator=(const SilentWebSocketPeer&) = delete;

    bool isListening() const { return _server.isListening(); }
    quint16 port() const { return _server.serverPort(); }

    // Whether a client's whole handshake request has arrived.
    bool hasRequest() const;
    // Sends the "101 Switching Protocols" answer to the request that arrived.
    void acceptHandshake();
    // Whether the client has closed or dropped the connection.
    bool clientGone() const { return _gone; }
    // How many bytes the client sent after the handshake (pings, frames).
    qsizetype bytesAfterHandshake() const;

private:
    QTcpServer _server;
    QPointer<QTcpSocket> _client;
    QByteArray _received;
    qsizetype _handshakeEnd = -1;
    bool _gone = false;
};

}  // namespace tolvex::test
