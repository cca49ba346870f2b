#include "support/free_port.h"

#include <stdexcept>

#include <QHostAddress>
#include <QTcpServer>

namespace tolvex::test {

quint16 freeLoopbackPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("no free loopback port: " + server.errorString().toStdString());
    }
    return server.serverPort();
}

}  // namespace tolvex::test
