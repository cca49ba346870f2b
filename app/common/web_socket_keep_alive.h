#pragma once

#include <chrono>

#include <QObject>

class QWebSocket;
class QTimer;

namespace tolvex {

// Pings an open WebSocket at a fixed interval and aborts it when the last ping has not been
// answered by the time the next one is due, so that a peer that went away without a word ends
// the stream instead of leaving it open forever. Lives as a child of the socket.
class WebSocketKeepAlive : public QObject {
    Q_OBJECT

public:
    WebSocketKeepAlive(QWebSocket* socket, std::chrono::milliseconds interval);

private:
    void _onTick();

    QWebSocket* _socket;
    QTimer* _timer;
    bool _awaitingPong = false;
};

}  // namespace tolvex
