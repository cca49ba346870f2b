/*
 * Keeps two jobs apart: a live-speed feed and periodic usage reports, both taken from the core's
 * controller. The feed opens a WebSocket to the controller's /traffic path, turns each message
 * into a Traffic sample, stores it as the latest and emits it through trafficStream on a later
 * event-loop turn. When the stream fails or ends, it reconnects with a delay that doubles each
 * attempt. The reports read the cumulative totals from /connections on a timer and queue the
 * difference from the previous reading as a signed record, kept in the preferences, then send the
 * queue one record at a time with a growing back-off on failure. Generation counters let a stop or
 * a new start void any connect, reading or flush still waiting, and QPointer guards skip all work
 * once the service is gone during an await.
 */
#include "services/traffic_monitor_service.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QStringDecoder>
#include <QStringList>
#include <QWebSocket>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include "bean/traffic_usage_record.h"
#include "channel/clash_core_client.h"
#include "common/app_logger.h"
#include "common/async.h"
#include "common/delete_later.h"
#include "common/error_text.h"
#include "common/global_data.h"
#include "common/hmac_sha256.h"
#include "common/json_reader.h"
#include "common/preferences_store.h"
#include "common/secure_uuid.h"
#include "common/web_socket_keep_alive.h"
#include "http/app_api.h"
#include "model/json_fields.h"

namespace tolvex {
namespace {

using Clock = std::chrono::system_clock;

QUrl trafficUrl(const QUrl& controller) {
    if (!controller.isValid() || controller.host().isEmpty()) {
        throw std::invalid_argument("no usable controller address: \"" +
                                    controller.toString().toStdString() + "\"");
    }
    QUrl url = controller;
    url.setScheme(controller.scheme() == QLatin1String("https") ? QStringLiteral("wss")
                                                                : QStringLiteral("ws"));
    url.setPath(QStringLiteral("/traffic"));
    return url;
}

// Every controller header is copied as a raw header, so the socket and the totals request carry
// the same ones.
QNetworkRequest controllerRequest(const QUrl& url, const CoreController& controller) {
    QNetworkRequest request(url);
    for (auto it = controller.headers.cbegin(); it != controller.headers.cend(); ++it) {
        request.setRawHeader(it.key(), it.value());
    }
    return request;
}

// duration_cast truncates toward zero, so 59.9 s counts as 59.
qint64 wholeSecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

qint64 millisecondsSinceEpoch(Clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

}  // namespace

// A seam left empty gets the production default: event-loop timers, the system clock, and the
// ClashCoreClient controller address and headers, read anew on each call.
TrafficMonitorService::TrafficMonitorService(TrafficMonitorSeams seams)
    : _seams([&seams] {
          if (!seams.timers) {
              seams.timers = TimerSource::eventLoop();
          }
          if (!seams.clock) {
              seams.clock = [] { return Clock::now(); };
          }
          if (!seams.controller) {
              seams.controller = [] {
                  return CoreController{ClashCoreClient::controllerBaseUri(),
                                        ClashCoreClient::controllerHeaders()};
              };
          }
          return std::move(seams);
      }()) {}

TrafficMonitorService::~TrafficMonitorService() {
    // Cleared before the drop, so no reconnect can be scheduled while the object is torn down.
    _monitoring = false;
    _dropTrafficSocket();
}

void TrafficMonitorService::onInit() {
    _loadTrafficReportState();
}

void TrafficMonitorService::onClose() {
    stopTrafficMonitoring();
    stopTrafficReport();
    // A sample already queued by _publish finds this flag set and is not emitted.
    _streamClosed = true;
}

Clock::time_point TrafficMonitorService::_now() const {
    return _seams.clock();
}

qint64 TrafficMonitorService::_nowMs() const {
    return millisecondsSinceEpoch(_now());
}

// Live speed.

QCoro::Task<> TrafficMonitorService::startTrafficMonitoring() {
    // A second start while running keeps the current socket and its reconnect count.
    if (_monitoring) {
        co_return;
    }
    _monitoring = true;
    _reconnectAttempt = 0;
    co_await _openTrafficSocket();
}

void TrafficMonitorService::stopTrafficMonitoring() {
    _monitoring = false;
    _reconnectTimer.reset();
    _reconnectAttempt = 0;
    _dropTrafficSocket();
    // The latest sample goes back to the default, so a reader does not see a stale speed after a
    // stop.
    _latestTraffic = Traffic{};
}

// One connect of the live-speed socket: settled once, when the socket is open, when it gave
// up (a refused connect, a rejected handshake), or when a stop no longer wants it.
struct TrafficMonitorService::PendingConnect {
    QPointer<QWebSocket> socket;
    QPromise<bool> opened;

    explicit PendingConnect(QWebSocket* connecting) : socket(connecting) { opened.start(); }

    // Only the first outcome counts: a later error or disconnect after the connect has settled is
    // ignored.
    void settle(bool isOpen) {
        if (!opened.future().isFinished()) {
            opened.addResult(isOpen);
            opened.finish();
        }
    }
    // Also aborts the socket, if it still exists, so a connect nobody waits for stops at once.
    void giveUp() {
        settle(false);
        if (socket) {
            socket->abort();
        }
    }
};

void TrafficMonitorService::_dropTrafficSocket() {
    // The bump makes a connect still waiting in _openTrafficSocket see that it has been replaced
    // and return without touching the new state.
    ++_socketGeneration;
    // The subscription's listener carries the message and end handlers. Resetting it before the
    // close keeps this deliberate close from scheduling a reconnect.
    _trafficSubscription.reset();
    if (_pendingConnect) {
        // The member is cleared before giveUp, so nothing can reach the abandoned connect through
        // it.
        std::exchange(_pendingConnect, nullptr)->giveUp();
    }
    if (_trafficSocket) {
        _trafficSocket->close();
        _trafficSocket->deleteLater();
        _trafficSocket = nullptr;
    }
}

QCoro::Task<> TrafficMonitorService::_openTrafficSocket() {
    if (!_monitoring) {
        co_return;
    }
    // The co_await below may outlive the service, and self tells whether `this` can still be used.
    const QPointer<TrafficMonitorService> self(this);
    std::exception_ptr failure;
    try {
        const CoreController controller = _seams.controller();
        const QNetworkRequest request =
            controllerRequest(trafficUrl(controller.baseUri), controller);
        // The old socket goes quietly: its end is no reason to reconnect once a new one is
        // on its way.
        _dropTrafficSocket();
        // Read after the drop, which has already bumped the generation. Any later drop or connect
        // changes it again.
        const quint64 generation = _socketGeneration;

        DeleteLaterPtr<QWebSocket> socket(new QWebSocket);
        // The controller is on this machine. With the system proxy pointed at the core, a
        // proxied request would go to the core's proxy port instead.
        socket->setProxy(QNetworkProxy::NoProxy);
        // Messages are heard from the first one on: the core sends a sample with its
        // handshake answer, before this coroutine resumes.
        auto listener = std::make_unique<QObject>();
        connect(socket.get(), &QWebSocket::textMessageReceived, listener.get(),
                [this](const QString& message) { _onTrafficMessage(message.toUtf8()); });
        connect(socket.get(), &QWebSocket::binaryMessageReceived, listener.get(),
                [this](const QByteArray& message) { _onBinaryTrafficMessage(message); });

        // Shared by the three handlers and _pendingConnect, so a stop can give up the connect
        // while this coroutine still waits on it.
        const auto pending = std::make_shared<PendingConnect>(socket.get());
        // Handlers tied to this local object are disconnected when it is destroyed, so they only
        // watch this one connect.
        QObject connectWatch;
        connect(socket.get(), &QWebSocket::connected, &connectWatch,
                [pending] { pending->settle(true); });
        connect(socket.get(), &QWebSocket::disconnected, &connectWatch,
                [pending] { pending->settle(false); });
        connect(socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                &connectWatch, [pending] { pending->settle(false); });
        _pendingConnect = pending;
        socket->open(request);
        const bool opened = co_await pending->opened.future();
        // Once the generation has changed, the drop that changed it has already given up and
        // aborted this socket.
        if (!self || generation != _socketGeneration) {
            co_return;  // stopped, or replaced by a newer connect, while it was connecting
        }
        _pendingConnect.reset();
        // False here means an error or a disconnect during the handshake, not a stop, since a stop
        // changes the generation.
        if (!opened) {
            throw std::runtime_error(socket->errorString().toStdString());
        }
        // The connect settled true, but the socket may have closed before this coroutine resumed.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            throw std::runtime_error("the stream ended as soon as it was opened");
        }
        new WebSocketKeepAlive(socket.get(), _seams.pingInterval);
        // From here the service holds the socket, and the next _dropTrafficSocket closes it and
        // schedules its deletion.
        _trafficSocket = socket.release();
        _trafficSubscription = std::move(listener);
        _listenForTheEnd(_trafficSocket);
        // A successful open resets the back-off, so the next failure waits 1 s again.
        _reconnectAttempt = 0;
    } catch (...) {
        failure = std::current_exception();
    }
    // Failures include a bad controller address, a refused connect and an early close. A service
    // that is already gone does nothing.
    if (failure && self) {
        AppLogger::trafficError(QStringLiteral("Failed to start traffic monitoring"),
                                errorText(failure));
        _scheduleReconnect();
    }
}

// A single failure can fire both error and disconnected, and _scheduleReconnect's active-timer
// check turns them into one reconnect.
void TrafficMonitorService::_listenForTheEnd(QWebSocket* socket) {
    // On the subscription's listener, so that dropping it silences every handler at once.
    QObject* listener = _trafficSubscription.get();
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), listener,
            [this, socket] {
                AppLogger::trafficError(QStringLiteral("Traffic stream error"),
                                        socket->errorString());
                _scheduleReconnect();
            });
    connect(socket, &QWebSocket::disconnected, listener, [this] {
        AppLogger::traffic(QStringLiteral("Traffic stream done"), AppLogLevel::debug);
        _scheduleReconnect();
    });
}

void TrafficMonitorService::_scheduleReconnect() {
    // A stopped monitor never reconnects. A timer already running means a reconnect is already on
    // its way.
    if (!_monitoring || (_reconnectTimer && _reconnectTimer->isActive())) {
        return;
    }
    // The delay uses the count before the increment, so the first reconnect waits 1 s and the log
    // shows it as attempt 1.
    const std::chrono::seconds delay = computeReconnectDelay(_reconnectAttempt);
    ++_reconnectAttempt;
    AppLogger::traffic(QStringLiteral("Traffic stream reconnect scheduled in %1s (attempt %2)")
                           .arg(delay.count())
                           .arg(_reconnectAttempt),
                       AppLogLevel::debug);
    _reconnectTimer = _seams.timers->singleShot(delay, [this] {
        // Cleared before the reconnect starts, so that a failure of that reconnect can schedule
        // the next one.
        _reconnectTimer.reset();
        startDetached(_openTrafficSocket(), QStringLiteral("Traffic stream reconnect failed"));
    });
}

// Attempts 0 to 5 give 1, 2, 4, 8, 16 and 32 seconds. Attempt 6 and above give kMaxReconnectDelay,
// and a negative attempt counts as 0.
std::chrono::seconds TrafficMonitorService::computeReconnectDelay(qint64 attempt) {
    if (attempt < 0) {
        attempt = 0;
    }
    if (attempt >= 6) {  // 2^6 = 64 is past the cap
        return kMaxReconnectDelay;
    }
    return std::chrono::seconds(qint64(1) << attempt);
}

void TrafficMonitorService::_onBinaryTrafficMessage(const QByteArray& bytes) {
    // Stateless, so each message is decoded on its own and any invalid byte shows up in hasError.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        // Not a message of the core's at all: reported like any error nobody handles.
        AppLogger::error(
            QStringLiteral("Unhandled exception: a binary traffic message is not valid UTF-8"));
        return;
    }
    // Valid text goes back to UTF-8 so that text and binary messages share one parsing path.
    _onTrafficMessage(text.toUtf8());
}

void TrafficMonitorService::_onTrafficMessage(const QByteArray& utf8) {
    if (utf8.isEmpty()) {
        return;
    }
    try {
        // A message that does not parse is logged and dropped, and the stream stays open.
        _publish(Traffic::fromTrafficMessage(std::string_view(utf8.constData(), utf8.size())));
    } catch (const std::exception& e) {
        AppLogger::trafficError(QStringLiteral("Traffic parse error"), QString::fromUtf8(e.what()));
    }
}

void TrafficMonitorService::_publish(const Traffic& sample) {
    // The latest sample is updated at once, but listeners hear of it only on a later event-loop
    // turn. The queued call does not run once `this`, its context object, is destroyed.
    _latestTraffic = sample;
    QMetaObject::invokeMethod(
        this,
        [this, sample] {
            if (!_streamClosed) {
                emit trafficStream(sample);
            }
        },
        Qt::QueuedConnection);
}

// Usage reports.

void TrafficMonitorService::startTrafficReport() {
    // A running timer means the reports are already started.
    if (_reportTimer) {
        return;
    }
    // Readings and flushes of an earlier start compare their generation with this and stop, so
    // they cannot set the new base or back-off.
    ++_reportGeneration;
    _reportStartedAt = _now();
    _lastTotals.reset();
    _backoffSeconds = 0;
    _nextRetryAt.reset();
    _reportTimer = _seams.timers->periodic(kReportInterval, [this] {
        startDetached(_collectAndReportTraffic(), QStringLiteral("Traffic report failed"));
    });
    // The first reading only sets the base; the flush sends what earlier connections left.
    startDetached(_collectAndReportTraffic(), QStringLiteral("Traffic report failed"));
    // This flush sends any records left in the queue by an earlier run or start.
    startDetached(_flushTrafficQueue(), QStringLiteral("Traffic report failed"));
}

void TrafficMonitorService::stopTrafficReport() {
    ++_reportGeneration;
    _reportTimer.reset();
    // Lets the next start flush at once, even while an old flush still waits on the turn or on the
    // API. That old flush sees the new generation and leaves this flag alone.
    _flushing = false;
    _reportStartedAt.reset();
    _lastTotals.reset();
    _backoffSeconds = 0;
    _nextRetryAt.reset();
}

QCoro::Task<std::optional<TrafficMonitorService::Totals>>
TrafficMonitorService::_fetchTrafficTotals() {
    // Nothing of the service is touched once the reading is under way: it may be gone.
    const std::chrono::milliseconds timeout = _seams.totalsTimeout;
    std::exception_ptr failure;
    try {
        const CoreController controller = _seams.controller();
        QUrl url = controller.baseUri;
        url.setPath(QStringLiteral("/connections"));
        QNetworkRequest request = controllerRequest(url, controller);
        // When the transfer timeout expires, Qt aborts the reply, which then reports
        // OperationCanceledError with no HTTP status.
        request.setTransferTimeout(static_cast<int>(timeout.count()));

        // A client of its own, so that a reading in flight never depends on the service.
        const DeleteLaterPtr<QNetworkAccessManager> network(new QNetworkAccessManager);
        network->setProxy(QNetworkProxy::NoProxy);  // as for the live-speed socket
        const DeleteLaterPtr<QNetworkReply> reply(network->get(request));
        co_await reply.get();

        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without a status, no HTTP answer came, so the failure is a transport one.
        if (!status.isValid()) {
            if (reply->error() == QNetworkReply::OperationCanceledError) {
                throw std::runtime_error(
                    QStringLiteral("the controller did not answer within %1 ms")
                        .arg(timeout.count())
                        .toStdString());
            }
            throw std::runtime_error(reply->errorString().toStdString());
        }
        // A non-200 answer or a body that is not an object gives no reading and logs nothing.
        if (status.toInt() != 200) {
            co_return std::nullopt;
        }
        const QByteArray bytes = reply->readAll();
        const Json body = readJson(std::string_view(bytes.constData(), bytes.size()));
        if (!body.is_object()) {
            co_return std::nullopt;
        }
        // A missing or null field counts as 0 through _asInt.
        co_return Totals{_asInt(body.value("uploadTotal", Json())),
                         _asInt(body.value("downloadTotal", Json()))};
    } catch (...) {
        failure = std::current_exception();
    }
    // Only reached after a throw, since every path in the try returns.
    AppLogger::trafficError(QStringLiteral("Failed to fetch traffic totals"), errorText(failure));
    co_return std::nullopt;
}

// A number gives its whole value, or 0 when fittingWholeNumber finds none. Null gives 0. Any other
// value is trimmed and parsed in base 10, giving 0 when the parse fails.
qint64 TrafficMonitorService::_asInt(const Json& value) {
    if (value.is_number()) {
        return json::fittingWholeNumber(value).value_or(0);
    }
    if (value.is_null()) {
        return 0;
    }
    bool ok = false;
    const qint64 number = json::textForm(value).trimmed().toLongLong(&ok, 10);
    return ok ? number : 0;
}

QCoro::Task<> TrafficMonitorService::_collectAndReportTraffic() {
    const QPointer<TrafficMonitorService> self(this);
    const quint64 generation = _reportGeneration;
    const std::optional<Totals> totals = co_await _fetchTrafficTotals();
    // A failed reading leaves the base as it was, so the next difference covers both intervals.
    if (!self || generation != _reportGeneration || !totals) {
        co_return;
    }
    // The first reading after a start only becomes the base.
    const std::optional<Totals> last = std::exchange(_lastTotals, totals);
    if (!last) {
        co_return;
    }
    qint64 upload = 0;
    qint64 download = 0;
    // For example, base 1000/500 and now 1500/700 give 500 up and 200 down. A difference that
    // overflows qint64 is dropped, and these totals still become the base.
    if (__builtin_sub_overflow(totals->upload, last->upload, &upload) ||
        __builtin_sub_overflow(totals->download, last->download, &download)) {
        co_return;  // counters that jump that far are no measurement; they are the new base
    }
    if (upload < 0 || download < 0) {
        co_return;  // the core's counters went back (a new core): the new totals are the base
    }
    if (upload == 0 && download == 0) {
        co_return;
    }
    // Whole seconds since the start.
    const qint64 uptime = _reportStartedAt ? wholeSecondsBetween(*_reportStartedAt, _now()) : 0;
    _enqueueTraffic(upload, download, uptime);
    co_await _flushTrafficQueue();
}

void TrafficMonitorService::_enqueueTraffic(qint64 upload, qint64 download, qint64 uptime) {
    const qint64 nodeId = currentNode ? currentNode->id.value_or(0) : 0;
    const AppData& appData = GlobalData::appData();
    const qint64 userId = appData.userData.id.value_or(0);
    const QString token = appData.token.value_or(QString());
    // Without a node, a user or a token the difference is not queued and is lost, since the base
    // has already moved on.
    if (nodeId <= 0 || userId <= 0 || token.isEmpty()) {
        return;
    }
    // The sequence number is saved with the queue and reloaded at start, so numbering goes on
    // across runs.
    ++_seq;
    _queue.push_back(TrafficUsageRecord{.nodeId = nodeId,
                                        .upload = upload,
                                        .download = download,
                                        .uptime = uptime,
                                        .timestamp = _nowMs(),
                                        .nonce = secureUuidV4(),
                                        .seq = _seq}
                         .toJson());
    _saveTrafficReportState();
}

QCoro::Task<> TrafficMonitorService::_flushTrafficQueue() {
    // At most one flush per start runs at a time. A second call returns, and the running flush
    // takes any record added meanwhile.
    if (_flushing) {
        co_return;
    }
    _flushing = true;
    const QPointer<TrafficMonitorService> self(this);
    const quint64 generation = _reportGeneration;
    // The shared pointer keeps the mutex alive for a waiting flush even if the service is
    // destroyed. The lock orders a new start's flush behind an old one still sending.
    const std::shared_ptr<AsyncMutex> turn = _flushTurn;
    const AsyncMutex::Lock lock = co_await turn->lock();
    if (!self) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        const AppData& appData = GlobalData::appData();
        const QString token = appData.token.value_or(QString());
        const qint64 userId = appData.userData.id.value_or(0);
        // Without a token or user, or after a stop, nothing is sent and the queue is kept for a
        // later flush.
        if (!token.isEmpty() && userId >= 1 && generation == _reportGeneration) {
            _pruneStaleTraffic();
            while (!_queue.empty()) {
                // Inside the back-off window the loop stops. The next flush, started by the next
                // reading or start, tries again.
                if (_nextRetryAt && _now() < *_nextRetryAt) {
                    break;
                }
                // Copied because the queue can change during the await, through pruning or new
                // records. The sign covers the record without its own sign field.
                const Json record = _queue.front();
                Json body = record;
                body["sign"] = json::toUtf8(buildTrafficSign(record, token, userId));
                // A failed send throws and leaves the record at the front, to be sent again later.
                co_await AppApi::reportUserTraffic(std::move(body));
                if (!self) {
                    co_return;
                }
                // The front is removed only when it is still the record just sent, since a prune
                // during the await may have removed it already.
                if (!_queue.empty() && _queue.front() == record) {
                    _queue.erase(_queue.begin());
                    _saveTrafficReportState();
                }
                if (generation != _reportGeneration) {
                    // The reports were stopped meanwhile; the next start's flush goes on.
                    co_return;
                }
                // A successful send ends any back-off.
                _backoffSeconds = 0;
                _nextRetryAt.reset();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        AppLogger::trafficError(QStringLiteral("Failed to flush traffic queue"),
                                errorText(failure));
    }
    if (generation != _reportGeneration) {
        co_return;  // a stop reset the back-off and the flag; they are the next start's now
    }
    if (failure) {
        // The first failure waits kFirstBackoffSeconds, and each later one doubles the wait up to
        // kMaxBackoffSeconds.
        _backoffSeconds = _backoffSeconds == 0 ? kFirstBackoffSeconds
                                               : std::min(_backoffSeconds * 2, kMaxBackoffSeconds);
        _nextRetryAt = _now() + std::chrono::seconds(_backoffSeconds);
    }
    _flushing = false;
}

// The signed text is the user id followed by each field's text form, in TrafficUsageRecord::keys()
// order, joined with '|'. A missing field uses the text form of null. It is keyed with the token
// as HMAC-SHA256 and returned in hex, so the receiver must rebuild the same order.
QString TrafficMonitorService::buildTrafficSign(const Json& record, const QString& token,
                                                qint64 userId) {
    QStringList parts{QString::number(userId)};
    for (const std::string_view key : TrafficUsageRecord::keys()) {
        const auto it = record.find(key);
        parts.append(json::textForm(it == record.end() ? Json() : *it));
    }
    return hmacSha256Hex(token.toUtf8(), parts.join(QLatin1Char('|')).toUtf8());
}

// A record that is no object, or has no timestamp field, is treated as stamped at 0. A number that
// is no whole qint64 is dropped, and only stamps from nowMs - kMaxRecordAgeMs to nowMs +
// kMaxRecordLeadMs are kept.
std::vector<Json> TrafficMonitorService::pruneTrafficQueue(std::vector<Json> queue, qint64 nowMs) {
    std::vector<Json> kept;
    kept.reserve(queue.size());
    for (Json& record : queue) {
        const Json* stamp = record.is_object() ? json::field(record, "timestamp") : nullptr;
        // A time stamp that is no number cannot be placed in time: such a record could never
        // be sent, and keeping it would stop every later flush.
        if (stamp != nullptr && !stamp->is_number()) {
            continue;
        }
        const std::optional<qint64> at = stamp ? json::fittingWholeNumber(*stamp) : qint64(0);
        if (at && *at >= nowMs - kMaxRecordAgeMs && *at <= nowMs + kMaxRecordLeadMs) {
            kept.push_back(std::move(record));
        }
    }
    if (kept.size() > kMaxQueuedRecords) {
        // The queue is in send order, so the oldest records are dropped from the front, leaving
        // the newest kMaxQueuedRecords.
        kept.erase(kept.begin(), kept.end() - kMaxQueuedRecords);
    }
    return kept;
}

void TrafficMonitorService::_pruneStaleTraffic() {
    const std::size_t before = _queue.size();
    _queue = pruneTrafficQueue(std::move(_queue), _nowMs());
    // Only a prune that removed something is logged and saved.
    if (_queue.size() < before) {
        AppLogger::traffic(QStringLiteral("Pruned %1 stale/excess traffic report(s) from the queue")
                               .arg(before - _queue.size()),
                           AppLogLevel::warn);
        _saveTrafficReportState();
    }
}

// A failed save is logged, and the queue in memory stays as it is.
void TrafficMonitorService::_saveTrafficReportState() {
    try {
        PreferencesStore& store = PreferencesStore::instance();
        store.setString(kQueueKey, json::compactText(Json(_queue)));
        store.setInt(kSeqKey, _seq);
    } catch (const std::exception& e) {
        AppLogger::trafficError(QStringLiteral("Failed to save traffic report state"),
                                QString::fromUtf8(e.what()));
    }
}

void TrafficMonitorService::_loadTrafficReportState() {
    try {
        const PreferencesStore& store = PreferencesStore::instance();
        const QString text = store.getString(kQueueKey).value_or(QString());
        std::vector<Json> queue;
        if (!text.isEmpty()) {
            const Json stored = readJson(text);
            // A stored value that is not an array loads as an empty queue.
            if (stored.is_array()) {
                for (const Json& record : stored) {
                    if (!record.is_object()) {
                        // One element that is not an object fails the whole load.
                        throw std::invalid_argument("a queued traffic report is " +
                                                    json::typeName(record) + ", not an object");
                    }
                    queue.push_back(record);
                }
            }
        }
        _queue = std::move(queue);
        _seq = store.getInt(kSeqKey).value_or(0);
        // Records that grew too old while the app was closed are dropped here, before any flush.
        _pruneStaleTraffic();
    } catch (const std::exception& e) {
        AppLogger::trafficError(QStringLiteral("Failed to load traffic report state"),
                                QString::fromUtf8(e.what()));
        // A failed load starts with an empty queue and the sequence back at 0.
        _queue.clear();
        _seq = 0;
    }
}

}  // namespace tolvex
