/*
 * A local-socket server that plays a helper daemon. accept() takes each new client, gives it a
 * slot in _received by connection order, and appends every byte the client sends to that slot.
 * When the first newline arrives, scriptFor picks a script by the request's "action" field, and
 * answer() runs it after the script's delay. _connections and _ended count clients that came and
 * clients that left.
 */
#include "support/scripted_helper.h"

#include <memory>

#include <QJsonDocument>
#include <QJsonObject>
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
        // The socket becomes a child of the helper, so it is deleted along with the helper.
        socket->setParent(this);
        // The index is taken before emplace_back, so it names the new slot. The lambda keeps the
        // index and not a reference, because the vector may reallocate.
        const std::size_t index = _received.size();
        _received.emplace_back();
        ++_connections;
        // The script runs once, after the first "\n"; whatever comes later is only recorded.
        auto answered = std::make_shared<bool>(false);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, index, answered] {
            _received[index] += socket->readAll();
            if (!*answered && _received[index].contains('\n')) {
                *answered = true;
                const Script script = scriptFor(_received[index]);
                // The socket is the timer's context, so a socket destroyed during the delay is
                // never answered.
                QTimer::singleShot(script.delay, socket,
                                   [this, socket, script] { answer(socket, script); });
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this] { ++_ended; });
    }
}

ScriptedHelper::Script ScriptedHelper::scriptFor(const QByteArray& request) const {
    const QByteArray line = request.left(request.indexOf('\n'));
    const QString action = QJsonDocument::fromJson(line).object().value(u"action").toString();
    // A request whose action has no script of its own, or whose line is not a JSON object, gets
    // the default _script.
    return _scriptsByAction.value(action, _script);
}

void ScriptedHelper::answer(QLocalSocket* socket, const Script& script) {
    for (const QByteArray& bytes : script.writes) {
        socket->write(bytes);
        socket->flush();
    }
    if (script.close) {
        socket->disconnectFromServer();
    }
    if (script.thenGone) {
        _server.close();
    }
}

}  // namespace tolvex::test
