#include "support/free_port.h"

#include <random>
#include <stdexcept>

#include <QHostAddress>
#include <QTcpServer>

namespace tolvex::test {
namespace {

// Below the range the system hands out to outgoing connections (32768 and up here): a port
// from that range, as binding port 0 gives, can go to a client socket of another test process
// before the code under test listens on it, which then fails with "Address already in use".
constexpr int kFirstPort = 20000;
constexpr int kLastPort = 32767;

}  // namespace

quint16 freeLoopbackPort() {
    // Drawn at random, so that test processes running side by side seldom try the same one.
    static std::mt19937 draw{std::random_device{}()};
    std::uniform_int_distribution<int> ports(kFirstPort, kLastPort);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto port = static_cast<quint16>(ports(draw));
        QTcpServer server;
        if (server.listen(QHostAddress::LocalHost, port)) {
            return port;
        }
    }
    throw std::runtime_error("no free loopback port between 20000 and 32767");
}

QString refusedOrigin() {
    return QStringLiteral("http://127.0.0.1:%1").arg(freeLoopbackPort());
}

}  // namespace tolvex::test
