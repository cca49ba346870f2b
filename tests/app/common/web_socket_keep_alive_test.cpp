#include "common/web_socket_keep_alive.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include "support/silent_web_socket_peer.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

constexpr auto kInterval = 20ms;

QWebSocket* openedSocket(const QUrl& url) {
    auto* socket = new QWebSocket;
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->open(url);
    return socket;
}

TEST(WebSocketKeepAliveTest, APeerThatAnswersPingsKeepsTheSocketOpen) {
    QWebSocketServer server(QStringLiteral("peer"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    std::unique_ptr<QWebSocket> socket(
        openedSocket(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort()))));
    ASSERT_TRUE(waitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }, 20s));
    int pongs = 0;
    QObject::connect(socket.get(), &QWebSocket::pong, [&pongs] { ++pongs; });

    // Long enough for an answer to come back on a loaded machine, where this process may not
    // run for tens of milliseconds.
    new WebSocketKeepAlive(socket.get(), 250ms);

    // Each ping must be answered before the next one is due; rounds in a row show it is the
    // answers that keep it open.
    ASSERT_TRUE(waitUntil([&] { return pongs >= 3; }, 20s));
    EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);
}

TEST(WebSocketKeepAliveTest, APeerThatStaysSilentIsDroppedAtTheNextPing) {
    test::SilentWebSocketPeer peer;
    ASSERT_TRUE(peer.isListening());
    std::unique_ptr<QWebSocket> socket(
        openedSocket(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(peer.port()))));
    ASSERT_TRUE(waitUntil([&] { return peer.hasRequest(); }, 20s));
    peer.acceptHandshake();
    ASSERT_TRUE(waitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }, 20s));
    bool disconnected = false;
    QObject::connect(socket.get(), &QWebSocket::disconnected,
                     [&disconnected] { disconnected = true; });

    new WebSocketKeepAlive(socket.get(), kInterval);

    ASSERT_TRUE(waitUntil([&] { return disconnected; }, 20s));
    EXPECT_GT(peer.bytesAfterHandshake(), 0);  // the ping that went unanswered
    EXPECT_TRUE(waitUntil([&] { return peer.clientGone(); }, 20s));
}

}  // namespace
}  // namespace tolvex
