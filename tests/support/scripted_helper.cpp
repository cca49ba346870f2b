#include "support/scripted_helper.h"

#include <memory>

#include <QLocalSocket>
#include <QTimer>

namespace tolvex::test {

ScriptedHelper::ScriptedHelper(Script script) : _script(std::move(script)) {
    connect(&_server, &QLocalServer::newConnection, this, &ScriptedHelper::accept);
}

bool ScriptedHelper::listen() {
    return _server.listen(socketPath());
}

void ScriptedHelper::accept() {
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        const std::size_t index = _received.size();
        _received.emplace_back();
        ++_connections;
        // The script runs once, after the first "\n"; whatever comes later is only recorded.
        auto answered = std::make_shared<bool>(false);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, index, answered] {
            _received[index] += socket->readAll();
            if (!*answered && _received[index].contains('\n')) {
                *answered = true;
                QTimer::singleShot(_script.delay, socket, [this, socket] { answer(socket); });
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this] { ++_ended; });
    }
}

void ScriptedHelper::answer(QLocalSocket* socket) {
    for (const QByteArray& bytes : _script.writes) {
        socket->write(bytes);
        socket->flush();
    }
    if (_script.close) {
        socket->disconnectFromServer();
    }
}

}  // namespace tolvex::test
