/*
 * Tests how core events become CoreObservabilityEvent values and where they go.
 * eventFromStartResult and eventFromHealthTransition choose a code, level and message and carry
 * the given context; a transition puts "from" and "to" keys ahead of it. An event renders as a log
 * line, which adds the context as JSON only when it is non-empty, and as JSON with a UTC
 * timestamp. CoreObservability writes the log line first and then passes the event to the sink. It
 * skips a state equal to the last one recorded, turns a throwing sink into one warning line, and
 * by default logs through whatever app log sink is set at that moment.
 */
#include "channel/core_observability.h"

#include <stdexcept>
#include <vector>

#include <QTimeZone>

#include <gtest/gtest.h>

namespace tolvex {
namespace {

// The context given to every builder; it must come back unchanged, or after "from" and "to" in a
// transition.
const Json kProtocol = {{"protocol", "vless"}};

TEST(CoreObservabilityTest, EventsFromStartResults) {
    struct Case {
        ClashStartResultKind kind;
        const char* code;
        CoreLogLevel level;
        const char* message;
    };
    // Only success has a fixed message and the info level. Every failure kind passes the result's
    // message through at the error level.
    const Case cases[] = {
        {ClashStartResultKind::success, "core.start.success", CoreLogLevel::info,
         "clash core started"},
        {ClashStartResultKind::configError, "core.start.config_error", CoreLogLevel::error, "why"},
        {ClashStartResultKind::panic, "core.start.panic", CoreLogLevel::error, "why"},
        {ClashStartResultKind::startFailure, "core.start.failure", CoreLogLevel::error, "why"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const auto event = eventFromStartResult({c.kind, QStringLiteral("why")}, kProtocol);
        EXPECT_EQ(event.code(), QString::fromLatin1(c.code));
        EXPECT_EQ(event.level(), c.level);
        EXPECT_EQ(event.message(), QString::fromLatin1(c.message));
        EXPECT_EQ(event.context(), kProtocol);
    }
}

TEST(CoreObservabilityTest, EventsFromHealthTransitions) {
    using S = CoreHealthState;
    struct Case {
        std::optional<S> from;
        S to;
        const char* lastError;
        const char* code;
        CoreLogLevel level;
        const char* message;
        const char* context;
    };
    // A first state has no "from" key. The stopped message ignores the last error it is given.
    // failed and died use the last error when it is non-empty, and a fixed text otherwise.
    const Case cases[] = {
        {std::nullopt, S::running, "", "core.state.running", CoreLogLevel::info, "core is running",
         R"({"to":"running","protocol":"vless"})"},
        {S::running, S::stopped, "old", "core.state.stopped", CoreLogLevel::info,
         "core stopped (user initiated)",
         R"({"from":"running","to":"stopped","protocol":"vless"})"},
        {S::running, S::failed, "", "core.state.failed", CoreLogLevel::error, "core failed",
         R"({"from":"running","to":"failed","protocol":"vless"})"},
        {S::running, S::failed, "bind failed", "core.state.failed", CoreLogLevel::error,
         "bind failed", R"({"from":"running","to":"failed","protocol":"vless"})"},
        {S::running, S::died, "", "core.died", CoreLogLevel::error, "core exited unexpectedly",
         R"({"from":"running","to":"died","protocol":"vless"})"},
        {S::running, S::died, "clash core exited unexpectedly", "core.died", CoreLogLevel::error,
         "clash core exited unexpectedly", R"({"from":"running","to":"died","protocol":"vless"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto event =
            eventFromHealthTransition(c.from, c.to, kProtocol, QString::fromLatin1(c.lastError));
        EXPECT_EQ(event.code(), QString::fromLatin1(c.code));
        EXPECT_EQ(event.level(), c.level);
        EXPECT_EQ(event.message(), QString::fromLatin1(c.message));
        // Comparing the dump checks the key order as well as the content.
        EXPECT_EQ(event.context().dump(), c.context);
    }
}

TEST(CoreObservabilityTest, LogLineAndJsonForms) {
    // The time is given at an offset of 3600 seconds from UTC. The JSON timestamp must show it
    // converted to UTC, one hour earlier, with milliseconds and a Z suffix.
    const QDateTime inBerlin(QDate(2025, 3, 7), QTime(15, 5, 9, 123), QTimeZone(3600));
    const CoreObservabilityEvent bare(CoreLogLevel::info, QStringLiteral("core.state.running"),
                                      QStringLiteral("core is running"), Json::object(), inBerlin);
    // With an empty context, the line ends at the message and the JSON form has no context key.
    EXPECT_EQ(bare.toLogLine(), QStringLiteral("[core/info] core.state.running: core is running"));
    EXPECT_EQ(bare.toString(), bare.toLogLine());
    EXPECT_EQ(bare.toJson().dump(),
              R"({"level":"info","code":"core.state.running","message":"core is running",)"
              R"("timestamp":"2025-03-07T14:05:09.123Z"})");

    const CoreObservabilityEvent full(
        CoreLogLevel::error, QStringLiteral("core.start.failure"), QStringLiteral("bind: in use"),
        Json{{"to", "failed"}, {"ratio", 0.0}, {"name", "日本"}}, inBerlin);
    // A non-empty context follows the message after one space as compact JSON. A floating zero
    // stays 0.0, and non-ASCII text is not escaped.
    EXPECT_EQ(full.toLogLine(), QStringLiteral(R"([core/error] core.start.failure: bind: in use )"
                                               R"({"to":"failed","ratio":0.0,"name":"日本"})"));
    EXPECT_EQ(full.toJson()["context"], full.context());
    EXPECT_EQ(toString(CoreLogLevel::error), QStringLiteral("CoreLogLevel.error"));
}

TEST(CoreObservabilityTest, RecordingLogsFirstThenDispatchesAndSkipsRepeatedStates) {
    // Both outputs push into one list, so the order of the list proves each event is logged before
    // the sink sees it.
    std::vector<QString> seen;
    CoreObservability observability(
        [&seen](const CoreObservabilityEvent& event) {
            seen.push_back(QStringLiteral("sink ") + event.code());
        },
        [&seen](const QString& line) { seen.push_back(QStringLiteral("log ") + line); });

    const auto started =
        observability.recordStartResult({ClashStartResultKind::success, QString()}, Json::object());
    EXPECT_EQ(started.code(), QStringLiteral("core.start.success"));
    const auto first = observability.recordHealthState(CoreHealthState::running, {}, {});
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->context().contains("from"));
    // A repeat of the current state returns nothing and reaches neither output, even with a
    // different context.
    EXPECT_FALSE(observability.recordHealthState(CoreHealthState::running, kProtocol, {}));
    const auto second =
        observability.recordHealthState(CoreHealthState::died, kProtocol, QStringLiteral("gone"));
    ASSERT_TRUE(second);
    // The second event's "from" is the last state recorded, running.
    EXPECT_EQ(second->context()["from"], "running");

    const std::vector<QString> expected = {
        QStringLiteral("log [core/info] core.start.success: clash core started"),
        QStringLiteral("sink core.start.success"),
        QStringLiteral(R"(log [core/info] core.state.running: core is running {"to":"running"})"),
        QStringLiteral("sink core.state.running"),
        QStringLiteral(R"(log [core/error] core.died: gone {"from":"running","to":"died",)"
                       R"("protocol":"vless"})"),
        QStringLiteral("sink core.died"),
    };
    EXPECT_EQ(seen, expected);
}

TEST(CoreObservabilityTest, AThrowingSinkCostsOneWarningLine) {
    std::vector<QString> lines;
    CoreObservability observability(
        [](const CoreObservabilityEvent&) { throw std::runtime_error("listener broke"); },
        [&lines](const QString& line) { lines.push_back(line); });
    // The sink's exception does not leave recordStartResult. The event is still returned, and the
    // log gets one warning line carrying the exception's text.
    const auto event = observability.recordStartResult(
        {ClashStartResultKind::panic, QStringLiteral("boom")}, Json::object());
    EXPECT_EQ(event.code(), QStringLiteral("core.start.panic"));
    const std::vector<QString> expected = {
        QStringLiteral("[core/error] core.start.panic: boom"),
        QStringLiteral("[core/warning] observability sink threw: listener broke"),
    };
    EXPECT_EQ(lines, expected);
}

TEST(CoreObservabilityTest, DefaultLoggerWritesToTheAppLogSinkOfTheMoment) {
    // With no sink, only the default logger acts. It looks up the app log sink at each record, so
    // records made while no sink is set are lost.
    CoreObservability observability({});
    observability.recordHealthState(CoreHealthState::running, {}, {});  // dropped: no sink yet

    std::vector<QString> lines;
    CoreObservability::setAppLogSink([&lines](const QString& line) { lines.push_back(line); });
    observability.recordHealthState(CoreHealthState::stopped, {}, {});
    CoreObservability::setAppLogSink({});
    observability.recordHealthState(CoreHealthState::running, {}, {});

    // The stopped line still has "from" running, so the dropped first record did update the
    // remembered state.
    const std::vector<QString> expected = {
        QStringLiteral(R"([core/info] core.state.stopped: core stopped (user initiated) )"
                       R"({"from":"running","to":"stopped"})"),
    };
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace tolvex
