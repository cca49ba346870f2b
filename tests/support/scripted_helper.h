#pragma once

#include <chrono>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

class QLocalSocket;

namespace tolvex::test {

// What the scripted helper does with each connection.
struct HelperScript {
    // Written one after the other (each its own write), once the request line is in.
    QList<QByteArray> writes;
    // How long to wait after the request line before the first write.
    std::chrono::milliseconds delay{0};
    // Close the connection after the writes; otherwise keep it open and silent.
    bool close = true;
    // Then stop listening, as a daemon that ended: the socket goes, and later requests fail
    // to connect.
    bool thenGone = false;
};

// A stand-in for the helper daemon on a socket in a temporary folder that answers every
// connection the way the test scripts it, and keeps what each client sent.
class ScriptedHelper : public QObject {
public:
    using Script = HelperScript;

    explicit ScriptedHelper(Script script = {});

    // Not listening yet (the path is free) until listen() is called.
    QString socketPath() const { return _dir.filePath(QStringLiteral("helper.sock")); }
    bool listen();
    bool listening() const { return _server.isListening(); }

    void setScript(Script script) { _script = std::move(script); }
    // Requests for `action` get `script` instead.
    void setScriptFor(const QString& action, Script script) {
        _scriptsByAction.insert(action, std::move(script));
    }

    int connections() const { return _connections; }
    // Every byte each client sent, in order of connection.
    const std::vector<QByteArray>& received() const { return _received; }
    // How many connections have ended, closed by either side.
    int ended() const { return _ended; }

    // A reply line from the daemon: `json` and "\n".
    static QByteArray line(const QByteArray& json) { return json + '\n'; }

private:
    void accept();
    Script scriptFor(const QByteArray& request) const;
    void answer(QLocalSocket* socket, const Script& script);

    QTemporaryDir _dir;
    QLocalServer _server;
    Script _script;
    QHash<QString, Script> _scriptsByAction;
    int _connections = 0;
    int _ended = 0;
    std::vector<QByteArray> _received;
};

}  // namespace tolvex::test
