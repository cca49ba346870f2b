/*
 * A timer pings the socket every interval; a pong clears the waiting flag, and a tick that finds
 * the flag still set aborts the socket. A disconnect stops the timer.
 */
#include "common/web_socket_keep_alive.h"

#include <QTimer>
#include <QWebSocket>

namespace tolvex {

WebSocketKeepAlive::WebSocketKeepAlive(QWebSocket* socket, std::chrono::milliseconds interval)
    : QObject(socket), _socket(socket), _timer(new QTimer(this)) {
    _timer->setInterval(interval);
    connect(_timer, &QTimer::timeout, this, &WebSocketKeepAlive::_onTick);
    connect(socket, &QWebSocket::pong, this, [this] { _awaitingPong = false; });
    connect(socket, &QWebSocket::disconnected, _timer, &QTimer::stop);
    _timer->start();
}

void WebSocketKeepAlive::_onTick() {
    // So a silent peer is cut off one to two intervals after its last pong: with 30 s, the next
    // tick pings and the tick after aborts.
    if (_awaitingPong) {
        _timer->stop();
        _socket->abort();
        return;
    }
    _awaitingPong = true;
    _socket->ping();
}

}  // namespace tolvex
