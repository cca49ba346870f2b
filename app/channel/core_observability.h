#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QString>

#include "channel/clash_start_result.h"
#include "channel/core_health.h"
#include "common/json.h"

namespace tolvex {

enum class CoreLogLevel { info, error };

// "info", "error": the bare name that events carry.
QString name(CoreLogLevel level);
// "CoreLogLevel.info", ...
QString toString(CoreLogLevel level);

// One structured core event. The context is copied when the event is made and never changes,
// keeping the order of its entries.
class CoreObservabilityEvent {
public:
    CoreObservabilityEvent(CoreLogLevel level, QString code, QString message, Json context,
                           QDateTime timestamp = QDateTime::currentDateTimeUtc());

    CoreLogLevel level() const { return _level; }
    const QString& code() const { return _code; }
    const QString& message() const { return _message; }
    const QDateTime& timestamp() const { return _timestamp; }
    const Json& context() const { return _context; }

    // "[core/<level>] <code>: <message>", then a blank and the context as compact JSON when
    // the context has entries.
    QString toLogLine() const;
    QString toString() const { return toLogLine(); }
    // level, code, message, timestamp (UTC, ISO-8601) and, when not empty, context.
    Json toJson() const;

private:
    CoreLogLevel _level;
    QString _code;
    QString _message;
    QDateTime _timestamp;
    Json _context;
};

// `context` is a JSON object (or null for none).
CoreObservabilityEvent eventFromStartResult(const ClashStartResult& result, const Json& context);
CoreObservabilityEvent eventFromHealthTransition(std::optional<CoreHealthState> previous,
                                                 CoreHealthState next, const Json& context,
                                                 const QString& lastError);

// Turns start results and health transitions into events: each is written as one line through
// the logger and then handed to the sink. Lives on the event loop.
class CoreObservability {
public:
    using Sink = std::function<void(const CoreObservabilityEvent&)>;
    using LineSink = std::function<void(const QString&)>;

    // The logger defaults to the process-wide line sink of setAppLogSink().
    explicit CoreObservability(Sink sink, LineSink logger = &CoreObservability::_defaultLogger);

    CoreObservabilityEvent recordStartResult(const ClashStartResult& result, const Json& context);
    // Nothing is emitted, and nullopt returned, when `state` is the state recorded last.
    std::optional<CoreObservabilityEvent> recordHealthState(CoreHealthState state,
                                                            const Json& context,
                                                            const QString& lastError);

    // Where event lines of the default logger go; start-up points it at the app log. Until
    // then, and after an empty function is set, lines are dropped.
    static void setAppLogSink(LineSink sink);

private:
    static void _defaultLogger(const QString& line);
    void _emit(const CoreObservabilityEvent& event);

    Sink _sink;
    LineSink _logger;
    std::optional<CoreHealthState> _lastState;
};

}  // namespace tolvex
