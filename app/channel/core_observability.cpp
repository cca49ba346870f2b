/*
 * Turns core start results and health-state changes into events with a level, a code, a message, a
 * UTC timestamp and a context object, and emits each as one log line and to an optional sink.
 * CoreObservability remembers the last health state it recorded, so a state that repeats makes no
 * event. _defaultLogger forwards lines to the process-wide app log sink that setAppLogSink sets,
 * when one is set. A sink that throws never lets the exception leave _emit; its text is logged as
 * a warning instead.
 */
#include "channel/core_observability.h"

#include <exception>

#include "common/error_text.h"
#include "model/json_fields.h"

namespace tolvex {
namespace {

// A function-local static, so every instance and every setAppLogSink call share the same one sink.
CoreObservability::LineSink& appLogSink() {
    static CoreObservability::LineSink sink;
    return sink;
}

// An indent of -1 gives one line with no breaks, and ensure_ascii false keeps non-ASCII text as
// UTF-8 rather than escapes.
QString compactJson(const Json& value) {
    // Replacing bad UTF-8 instead of throwing: a log line must never fail to be written.
    return json::fromUtf8(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

struct EventShape {
    CoreLogLevel level;
    const char* code;
};

EventShape shapeOf(ClashStartResultKind kind) {
    switch (kind) {
        case ClashStartResultKind::success:
            return {CoreLogLevel::info, "core.start.success"};
        case ClashStartResultKind::configError:
            return {CoreLogLevel::error, "core.start.config_error"};
        case ClashStartResultKind::panic:
            return {CoreLogLevel::error, "core.start.panic"};
        case ClashStartResultKind::startFailure:
            return {CoreLogLevel::error, "core.start.failure"};
    }
    // Reached only for a value outside the enumerators, which is reported as a start failure.
    return {CoreLogLevel::error, "core.start.failure"};
}

}  // namespace

QString name(CoreLogLevel level) {
    return level == CoreLogLevel::info ? QStringLiteral("info") : QStringLiteral("error");
}

QString toString(CoreLogLevel level) {
    return QStringLiteral("CoreLogLevel.") + name(level);
}

// A null context becomes an empty object, so toLogLine and toJson need only test for empty.
CoreObservabilityEvent::CoreObservabilityEvent(CoreLogLevel level, QString code, QString message,
                                               Json context, QDateTime timestamp)
    : _level(level),
      _code(std::move(code)),
      _message(std::move(message)),
      _timestamp(timestamp.toUTC()),
      _context(context.is_null() ? Json::object() : std::move(context)) {}

QString CoreObservabilityEvent::toLogLine() const {
    QString line = QStringLiteral("[core/") + name(_level) + QStringLiteral("] ") + _code +
                   QStringLiteral(": ") + _message;
    // With an empty context the line ends at the message, as in "[core/error] core.start.panic: "
    // followed by the result's message.
    if (!_context.empty()) {
        line += u' ' + compactJson(_context);
    }
    return line;
}

Json CoreObservabilityEvent::toJson() const {
    Json event = {{"level", json::value(name(_level))},
                  {"code", json::value(_code)},
                  {"message", json::value(_message)},
                  {"timestamp", json::value(_timestamp.toString(Qt::ISODateWithMs))}};
    if (!_context.empty()) {
        event["context"] = _context;
    }
    return event;
}

CoreObservabilityEvent eventFromStartResult(const ClashStartResult& result, const Json& context) {
    const EventShape shape = shapeOf(result.kind);
    // A success carries an empty message, so a fixed text stands in for it.
    const QString message = result.kind == ClashStartResultKind::success
                                ? QStringLiteral("clash core started")
                                : result.message;
    return {shape.level, QString::fromLatin1(shape.code), message, context};
}

CoreObservabilityEvent eventFromHealthTransition(std::optional<CoreHealthState> previous,
                                                 CoreHealthState next, const Json& context,
                                                 const QString& lastError) {
    Json merged = Json::object();
    if (previous) {
        merged["from"] = json::value(name(*previous));
    }
    merged["to"] = json::value(name(next));
    // Caller keys are written after "from" and "to", so a context key of either name replaces the
    // computed one; a context that is no object is ignored.
    if (context.is_object()) {
        for (const auto& [key, value] : context.items()) {
            merged[key] = value;
        }
    }
    const auto orElse = [&lastError](const char* fallback) {
        return lastError.isEmpty() ? QString::fromLatin1(fallback) : lastError;
    };
    switch (next) {
        case CoreHealthState::stopped:
            return {CoreLogLevel::info, QStringLiteral("core.state.stopped"),
                    QStringLiteral("core stopped (user initiated)"), merged};
        case CoreHealthState::running:
            return {CoreLogLevel::info, QStringLiteral("core.state.running"),
                    QStringLiteral("core is running"), merged};
        case CoreHealthState::failed:
            return {CoreLogLevel::error, QStringLiteral("core.state.failed"), orElse("core failed"),
                    merged};
        // died leaves the switch for the shared return below, whose code is "core.died" rather
        // than a "core.state." one.
        case CoreHealthState::died:
            break;
    }
    return {CoreLogLevel::error, QStringLiteral("core.died"), orElse("core exited unexpectedly"),
            merged};
}

CoreObservability::CoreObservability(Sink sink, LineSink logger)
    : _sink(std::move(sink)), _logger(std::move(logger)) {}

CoreObservabilityEvent CoreObservability::recordStartResult(const ClashStartResult& result,
                                                            const Json& context) {
    CoreObservabilityEvent event = eventFromStartResult(result, context);
    _emit(event);
    return event;
}

std::optional<CoreObservabilityEvent> CoreObservability::recordHealthState(
    CoreHealthState state, const Json& context, const QString& lastError) {
    // A state equal to the one last recorded makes no event, and _lastState changes only when an
    // event is made.
    if (_lastState == state) {
        return std::nullopt;
    }
    CoreObservabilityEvent event = eventFromHealthTransition(_lastState, state, context, lastError);
    _lastState = state;
    _emit(event);
    return event;
}

void CoreObservability::setAppLogSink(LineSink sink) {
    appLogSink() = std::move(sink);
}

void CoreObservability::_defaultLogger(const QString& line) {
    if (appLogSink()) {
        appLogSink()(line);
    }
}

void CoreObservability::_emit(const CoreObservabilityEvent& event) {
    // The log line is written before the sink runs, so it appears even when the sink then throws.
    if (_logger) {
        _logger(event.toLogLine());
    }
    if (!_sink) {
        return;
    }
    QString failure;
    try {
        _sink(event);
        return;
    } catch (...) {
        // errorText reads std::current_exception, which is set only inside the handler, so the
        // text is taken here and logged after it.
        failure = errorText(std::current_exception());
    }
    if (_logger) {
        _logger(QStringLiteral("[core/warning] observability sink threw: ") + failure);
    }
}

}  // namespace tolvex
