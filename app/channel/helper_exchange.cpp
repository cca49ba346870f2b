/*
 * Carries one request line to the helper's socket and reads back one reply line. run creates an
 * exchange, starts the connection and suspends on Completion. Socket and timer signals then drive
 * the object through connection, peer check, write and reading, until succeed or fail records the
 * outcome and finish resumes the waiting coroutine from the event loop. The _done flag makes every
 * handler do nothing after the first outcome. The Discard deleter passes the object to deleteLater
 * when run returns or throws.
 */
#include "channel/helper_exchange.h"

#include <memory>
#include <utility>

#include "channel/socket_peer_uid.h"

namespace tolvex {
namespace {

QString millis(std::chrono::milliseconds duration) {
    return QString::number(duration.count()) + QStringLiteral(" ms");
}

}  // namespace

QCoro::Task<QString> HelperExchange::run(Target target, QByteArray requestLine,
                                         std::chrono::milliseconds timeout) {
    const std::unique_ptr<HelperExchange, Discard> exchange(
        new HelperExchange(std::move(target), std::move(requestLine), timeout));
    exchange->start();
    // If the exchange already ended inside start(), await_ready is true and the coroutine does not
    // suspend.
    co_await Completion{exchange.get()};
    if (exchange->_error) {
        // Exactly one of _error and _line is set by the time the exchange is done.
        throw *exchange->_error;
    }
    co_return *exchange->_line;
}

HelperExchange::HelperExchange(Target target, QByteArray requestLine,
                               std::chrono::milliseconds timeout)
    : _target(std::move(target)), _requestLine(std::move(requestLine)), _timeout(timeout) {
    // The same timer first bounds the connection and is then restarted for the reply.
    _deadline.setSingleShot(true);
    _deadline.setTimerType(Qt::PreciseTimer);
    connect(&_deadline, &QTimer::timeout, this, &HelperExchange::onDeadline);
    connect(&_socket, &QLocalSocket::connected, this, &HelperExchange::onConnected);
    connect(&_socket, &QLocalSocket::readyRead, this, &HelperExchange::onReadyRead);
    connect(&_socket, &QLocalSocket::errorOccurred, this, &HelperExchange::onError);
    connect(&_socket, &QLocalSocket::disconnected, this, &HelperExchange::onEndOfStream);
}

void HelperExchange::start() {
    // The first timeout bounds only the connection attempt.
    _deadline.start(_timeout);
    // May connect, or fail, before it returns.
    _socket.connectToServer(_target.socketPath);
}

void HelperExchange::onConnected() {
    if (_done) {
        return;
    }
    _connected = true;
    // Stopped before the peer check and restarted after the write, so the connection and the reply
    // each get the full timeout.
    _deadline.stop();
    const std::optional<uid_t> peer = socketPeerUid(_socket.socketDescriptor());
    if (!peer) {
        fail(HelperRpcError::Kind::untrustedPeer,
             QStringLiteral("cannot tell who serves the helper socket at %1; nothing was sent")
                 .arg(_target.socketPath));
        return;
    }
    if (*peer != _target.trustedPeerUid) {
        fail(HelperRpcError::Kind::untrustedPeer,
             QStringLiteral("the helper socket at %1 is served by uid %2, not by uid %3; "
                            "nothing was sent")
                 .arg(_target.socketPath)
                 .arg(*peer)
                 .arg(_target.trustedPeerUid));
        return;
    }
    // The reply's bound counts from the moment the request is handed over, so a daemon that
    // takes none of it cannot hold the exchange open either.
    _socket.write(_requestLine);
    _socket.flush();
    _deadline.start(_timeout);
}

void HelperExchange::onReadyRead() {
    if (!_done) {
        consume();
    }
}

void HelperExchange::onError(QLocalSocket::LocalSocketError error) {
    if (_done) {
        return;
    }
    // A peer that closes is handled as the end of the stream, so a reply line that arrived just
    // before the close still succeeds.
    if (error == QLocalSocket::PeerClosedError) {
        onEndOfStream();
        return;
    }
    const QString reason = _socket.errorString();
    fail(HelperRpcError::Kind::socket,
         _connected ? QStringLiteral("the connection to the helper broke: %1").arg(reason)
                    : QStringLiteral("cannot connect to the helper at %1: %2")
                          .arg(_target.socketPath, reason));
}

void HelperExchange::onEndOfStream() {
    // Bytes still buffered at the close are consumed first; only if they hold no full line does
    // the close count as a failure. Before a connection, the close is left to onError.
    if (_done || !_connected || consume()) {
        return;
    }
    // A "\n" can never continue a sequence: fed to the decoder, it shows whether the stream
    // ended in the middle of one. (The decoder works only when its result is taken.)
    [[maybe_unused]] const QString rest = _decoder.decode(QByteArrayView("\n", 1));
    if (_decoder.hasError()) {
        failDecoding();
        return;
    }
    fail(HelperRpcError::Kind::noElement,
         QStringLiteral("no element: the helper closed the connection without a reply line"));
}

void HelperExchange::onDeadline() {
    if (_done) {
        return;
    }
    fail(HelperRpcError::Kind::timeout,
         _connected ? QStringLiteral("the helper did not reply within %1").arg(millis(_timeout))
                    : QStringLiteral("the helper at %1 did not take the connection within %2")
                          .arg(_target.socketPath, millis(_timeout)));
}

bool HelperExchange::consume() {
    // Reads all buffered bytes; anything after the first "\n" is cut off and never decoded.
    QByteArray chunk = _socket.readAll();
    const qsizetype newline = chunk.indexOf('\n');
    if (newline >= 0) {
        // Whatever follows the first line is not part of the reply.
        chunk.truncate(newline + 1);
    }
    _text += _decoder.decode(chunk);
    if (_decoder.hasError()) {
        failDecoding();
        return true;
    }
    if (newline < 0) {
        return false;
    }
    // Drops the "\n". For example, a chunk of `{"ok":true}\nXYZ` is cut to `{"ok":true}\n`,
    // decoded and chopped, giving `{"ok":true}`.
    _text.chop(1);
    succeed(std::move(_text));
    return true;
}

void HelperExchange::succeed(QString line) {
    _line = std::move(line);
    finish();
}

void HelperExchange::fail(HelperRpcError::Kind kind, const QString& message) {
    _error.emplace(kind, message);
    finish();
}

void HelperExchange::failDecoding() {
    fail(HelperRpcError::Kind::decoding, QStringLiteral("the helper's reply is not valid UTF-8"));
}

void HelperExchange::finish() {
    _done = true;
    _deadline.stop();
    // Detaching first keeps the signals raised by abort() from reaching the handlers.
    disconnect(&_socket, nullptr, this, nullptr);
    // Nothing more is sent or read: close at once instead of waiting for unsent bytes.
    _socket.abort();
    if (_waiter) {
        // Resumes through a zero-delay timer, so the coroutine never continues inside a socket
        // signal handler. exchange() clears the handle before resuming, so it is resumed at most
        // once. With `this` as context, the call is dropped if the object is deleted first.
        QTimer::singleShot(0, this, [this] { std::exchange(_waiter, {}).resume(); });
    }
}

}  // namespace tolvex
