/*
 * A bare TCP server that plays only the server side of the WebSocket opening handshake. The first
 * client is kept in _client, and its bytes are appended to _received; any later client is aborted
 * at once. acceptHandshake() is meant for after hasRequest() is true. It records where the request
 * head ends and answers with the computed accept key, so bytesAfterHandshake() counts only later
 * traffic.
 */
#include "support/silent_web_socket_peer.h"

#include <QCryptographicHash>
#include <QHostAddress>

namespace tolvex::test {
namespace {

// Finds the Sec-WebSocket-Key header by a case-insensitive name match. The accept value is
// computed as the WebSocket protocol defines it: the SHA-1 of the key plus a fixed GUID, in
// base64. The result is empty when the request has no such header.
QByteArray acceptKeyFor(const QByteArray& request) {
    for (const QByteArray& line : request.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.toLower().startsWith("sec-websocket-key:")) {
            // The value is everything after the first colon, with surrounding whitespace removed.
            const QByteArray key = trimmed.mid(trimmed.indexOf(':') + 1).trimmed();
            return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                            QCryptographicHash::Sha1)
                .toBase64();
        }
    }
    return {};
}

}  // namespace

SilentWebSocketPeer::SilentWebSocketPeer() {
    QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
        QTcpSocket* socket = _server.nextPendingConnection();
        if (_client) {
            socket->abort();  // one client only
            return;
        }
        _client = socket;
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [this, socket] { _received += socket->readAll(); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { _gone = true; });
    });
    // Port 0 lets the system choose a free port, which port() then reports.
    _server.listen(QHostAddress::LocalHost, 0);
}

SilentWebSocketPeer::~SilentWebSocketPeer() {
    if (_client) {
        _client->abort();
    }
}

bool SilentWebSocketPeer::hasRequest() const {
    return _received.contains("\r\n\r\n");
}

void SilentWebSocketPeer::acceptHandshake() {
    // Adding 4 skips the blank line's "\r\n\r\n", so _handshakeEnd is the offset of the first byte
    // after the request head.
    _handshakeEnd = _received.indexOf("\r\n\r\n") + 4;
    _client->write(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
        "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
        acceptKeyFor(_received.left(_handshakeEnd)) + "\r\n\r\n");
}

qsizetype SilentWebSocketPeer::bytesAfterHandshake() const {
    // Before acceptHandshake(), _handshakeEnd is -1, so this reports 0.
    return _handshakeEnd < 0 ? 0 : _received.size() - _handshakeEnd;
}

}  // namespace tolvex::test
