#pragma once

#include <chrono>
#include <coroutine>
#include <optional>

#include <sys/types.h>

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QStringDecoder>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include "channel/helper_rpc_error.h"

namespace tolvex {

// One line out and one line back over a connection of its own to the helper's Unix socket.
// The connection, and then the reply line, each get the whole time-out. The request is only
// written once the kernel's record of the peer shows the trusted user: the request may carry
// the node's credentials.
// A QObject only to own its connections and to be deleted later; it needs no meta-object.
class HelperExchange : public QObject {
public:
    struct Target {
        QString socketPath;
        uid_t trustedPeerUid = 0;
    };

    // Sends `requestLine` (ending in "\n") and returns the first reply line without its "\n".
    // Throws HelperRpcError; the connection is closed in every case.
    static QCoro::Task<QString> run(Target target, QByteArray requestLine,
                                    std::chrono::milliseconds timeout);

private:
    HelperExchange(Target target, QByteArray requestLine, std::chrono::milliseconds timeout);

    void start();
    void onConnected();
    void onReadyRead();
    void onError(QLocalSocket::LocalSocketError error);
    void onEndOfStream();
    void onDeadline();
    // Takes the bytes that arrived, up to and including the first "\n"; true once the line
    // is complete or the exchange failed.
    bool consume();
    void succeed(QString line);
    void fail(HelperRpcError::Kind kind, const QString& message);
    void failDecoding();
    void finish();

    // Drops the exchange with the coroutine that owns it: the waiter is forgotten at once, the
    // object goes from the event loop (a socket signal may be on its way to it).
    struct Discard {
        void operator()(HelperExchange* exchange) const {
            exchange->_waiter = {};
            exchange->deleteLater();
        }
    };

    // Awaits the end of the exchange.
    struct Completion {
        HelperExchange* exchange;
        bool await_ready() const noexcept { return exchange->_done; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { exchange->_waiter = waiter; }
        void await_resume() const noexcept {}
    };

    Target _target;
    QByteArray _requestLine;
    std::chrono::milliseconds _timeout;
    QLocalSocket _socket;
    QTimer _deadline;
    // The coroutine waiting for the end. It is resumed from the event loop, never inside a
    // socket signal, and not at all when the exchange ended before it began to wait.
    std::coroutine_handle<> _waiter;
    bool _connected = false;
    bool _done = false;
    // The reply's text so far; the decoder keeps a sequence cut between two reads for the
    // next one, and its error flag stays set once a malformed byte came.
    QString _text;
    QStringDecoder _decoder{QStringConverter::Utf8};
    std::optional<QString> _line;
    std::optional<HelperRpcError> _error;
};

}  // namespace tolvex
