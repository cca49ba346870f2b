#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "bean/traffic.h"
#include "common/async_mutex.h"
#include "common/json.h"
#include "common/timer_source.h"
#include "model/vpn_node_list.h"

class QWebSocket;

namespace tolvex {

// Where the running core's controller answers, and the headers each request to it carries.
struct CoreController {
    QUrl baseUri;
    QMap<QByteArray, QByteArray> headers;
};

// What the monitor is built with; tests replace the timers, the clock and the waits.
struct TrafficMonitorSeams {
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using ControllerSource = std::function<CoreController()>;

    // The controller of the core that runs now, asked afresh for every connect and reading;
    // the core client's when unset.
    ControllerSource controller;
    // The event loop's timers when unset.
    std::shared_ptr<TimerSource> timers;
    // The system clock when unset.
    Clock clock;
    std::chrono::milliseconds pingInterval{std::chrono::seconds(10)};
    // How long a reading of the core's totals may take.
    std::chrono::milliseconds totalsTimeout{std::chrono::seconds(10)};
};

// While a connection is up: the live speed from the core's "/traffic" stream, and usage
// reports made every 180 s from the core's totals, queued in the preferences (so that a restart
// loses none) and uploaded one by one, each signed with the session token.
//
// One of the registry's services; runs on the app's event loop.
class TrafficMonitorService : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kReportInterval{180};
    static constexpr std::chrono::seconds kMaxReconnectDelay{60};
    static constexpr qint64 kFirstBackoffSeconds = 30;
    static constexpr qint64 kMaxBackoffSeconds = 900;
    // Records older than 23 hours or more than 10 minutes ahead are dropped, and so is all but
    // the newest 500.
    static constexpr qint64 kMaxRecordAgeMs = 23 * 60 * 60 * 1000;
    static constexpr qint64 kMaxRecordLeadMs = 10 * 60 * 1000;
    static constexpr std::size_t kMaxQueuedRecords = 500;
    static inline const QString kQueueKey = QStringLiteral("traffic_report_queue");
    static inline const QString kSeqKey = QStringLiteral("traffic_report_seq");

    explicit TrafficMonitorService(TrafficMonitorSeams seams = {});
    ~TrafficMonitorService() override;
    TrafficMonitorService(const TrafficMonitorService&) = delete;
    TrafficMonitorService& operator=(const TrafficMonitorService&) = delete;

    // The registry's set-up step: loads the queue of unsent reports.
    void onInit();
    // The registry's close step: stops both jobs; nothing more is published.
    void onClose();

    // Opens the live-speed stream unless it is wanted already; completes after the first
    // connect attempt. A failed attempt is logged and retried after 1, 2, 4 ... 60 s.
    QCoro::Task<> startTrafficMonitoring();
    // Closes the stream and forgets any pending reconnect. latestTraffic() reads zero again;
    // listeners keep the last sample they heard.
    void stopTrafficMonitoring();

    // Takes the current totals as the base, reads them again every 180 s and sends what the
    // queue holds; does nothing while reports run.
    void startTrafficReport();
    // Stops the readings and forgets their base and any back-off; the queue stays.
    void stopTrafficReport();

    // The latest sample; the zero sample before the first one and after a stop.
    const Traffic& latestTraffic() const { return _latestTraffic; }

    // The node whose id the usage records carry; set by whoever holds the selection.
    std::optional<VpnNode> currentNode;

    // The signature of a usage record: HMAC-SHA256, keyed with the token, over
    // "userId|nodeId|upload|download|uptime|timestamp|nonce|seq", as lower-case hex.
    static QString buildTrafficSign(const Json& record, const QString& token, qint64 userId);
    // The records whose "timestamp" lies within 23 hours back and 10 minutes ahead of `nowMs`
    // (ends included), the newest 500 of them at most, in their order. A record without a
    // usable time stamp is dropped.
    static std::vector<Json> pruneTrafficQueue(std::vector<Json> queue, qint64 nowMs);
    // 1, 2, 4 ... seconds for attempts 0, 1, 2 ..., never more than 60.
    static std::chrono::seconds computeReconnectDelay(qint64 attempt);

signals:
    // Every sample, delivered after the step that made it has finished.
    void trafficStream(tolvex::Traffic sample);

private:
    friend struct TrafficMonitorTestAccess;

    struct Totals {
        qint64 upload = 0;
        qint64 download = 0;
    };
    struct PendingConnect;

    QCoro::Task<> _openTrafficSocket();
    void _listenForTheEnd(QWebSocket* socket);
    void _dropTrafficSocket();
    void _scheduleReconnect();
    void _onTrafficMessage(const QByteArray& utf8);
    void _onBinaryTrafficMessage(const QByteArray& bytes);
    void _publish(const Traffic& sample);

    QCoro::Task<> _collectAndReportTraffic();
    QCoro::Task<std::optional<Totals>> _fetchTrafficTotals();
    static qint64 _asInt(const Json& value);
    void _enqueueTraffic(qint64 upload, qint64 download, qint64 uptime);
    QCoro::Task<> _flushTrafficQueue();
    void _pruneStaleTraffic();
    void _saveTrafficReportState();
    void _loadTrafficReportState();
    // The stored "traffic_report_seq": 0 when there is none, and when it is not a whole number
    // (which is logged).
    static qint64 _loadStoredSeq();

    std::chrono::system_clock::time_point _now() const;
    qint64 _nowMs() const;

    const TrafficMonitorSeams _seams;

    // Usage reports.
    std::unique_ptr<ScheduledTimer> _reportTimer;
    bool _flushing = false;
    qint64 _seq = 0;
    // The last totals read since the start; none before the first, so that a first reading
    // of zero is a base like any other.
    std::optional<Totals> _lastTotals;
    std::optional<std::chrono::system_clock::time_point> _reportStartedAt;
    qint64 _backoffSeconds = 0;
    std::optional<std::chrono::system_clock::time_point> _nextRetryAt;
    std::vector<Json> _queue;
    // Changes at every start and stop of the reports: a reading or an upload that completes
    // after one belongs to reports that are over and leaves their successors alone.
    quint64 _reportGeneration = 0;
    // Flushes take turns, so that a flush left waiting on an upload by a stop and the flush of
    // the next start never send the same record. Shared with running flushes, which may
    // outlive the service.
    std::shared_ptr<AsyncMutex> _flushTurn = std::make_shared<AsyncMutex>();

    // Live speed.
    bool _monitoring = false;
    QPointer<QWebSocket> _trafficSocket;
    std::unique_ptr<QObject> _trafficSubscription;
    // The connect in progress, which a stop gives up.
    std::shared_ptr<PendingConnect> _pendingConnect;
    std::unique_ptr<ScheduledTimer> _reconnectTimer;
    qint64 _reconnectAttempt = 0;
    // Changes at every connect and stop: a connect that completes after either is let go.
    quint64 _socketGeneration = 0;
    bool _streamClosed = false;
    Traffic _latestTraffic;
};

}  // namespace tolvex
