/*
 * Tests how connection telemetry events are turned into JSON, how the telemetry buffer keeps and
 * hands over events, how session ids are formed, and how the recorder turns core status changes
 * into events. Each ConnectionTelemetry gets its time from a ManualClock lambda, so timestamps,
 * durations and reportedAt are fixed by the test. The recorder writes into the telemetry it is
 * built on. buildUploadPayload hands over everything recorded and leaves the buffer empty, so each
 * test reads its events from a single payload build.
 */
#include "services/connection_telemetry.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include "services/connection_telemetry_recorder.h"

namespace tolvex {
namespace {

// Every ManualClock starts at this fixed instant. Expected timestamps are derived from it with
// toMSecsSinceEpoch, so they match to the millisecond.
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123);

// A clock that moves only when told to.
struct ManualClock {
    QDateTime now = kStart;
    // The lambda captures this, so the ManualClock must outlive any telemetry holding the clock.
    // Assigning now changes what every later read of the clock returns.
    ConnectionTelemetry::Clock clock() {
        return [this] { return now; };
    }
};

// Collects the eventType strings in payload order. at() throws if the payload has no "events" key
// or an event has no eventType, and the throw fails the test.
QStringList eventTypes(const Json& payload) {
    QStringList types;
    for (const Json& event : payload.at("events")) {
        types.append(QString::fromStdString(event.at("eventType").get<std::string>()));
    }
    return types;
}

// The cases pin down which keys are written. Empty clientVersion and installDay are left out.
// nodeId 0 is left out, but -1 is kept. Protocol is trimmed ("  vless " becomes "vless") and
// written in every case, even when empty. A negative duration becomes 0, and a nullopt duration
// leaves durationMs out. Keys keep one order: eventType, protocol, clientVersion, nodeId,
// durationMs, errorCode, installDay, timestamp.
TEST(ConnTelemetryEventTest, WritesOnlyTheValuesThatAreSet) {
    struct Case {
        const char* name;
        ConnTelemetryEvent event;
        Json expected;
    };
    const Case cases[] = {
        {"attempt with everything",
         ConnTelemetryEvent::connectAttempt(QStringLiteral("1.2.3"), QStringLiteral("2024-05-01"),
                                            42, QStringLiteral("  vless "), kStart),
         {{"eventType", "connect_attempt"},
          {"protocol", "vless"},
          {"clientVersion", "1.2.3"},
          {"nodeId", 42},
          {"installDay", "2024-05-01"},
          {"timestamp", kStart.toMSecsSinceEpoch()}}},
        {"empty version and install day, node 0",
         ConnTelemetryEvent::connectAttempt(QStringLiteral(""), QStringLiteral(""), 0,
                                            QStringLiteral(""), kStart),
         {{"eventType", "connect_attempt"},
          {"protocol", ""},
          {"timestamp", kStart.toMSecsSinceEpoch()}}},
        {"success with a duration and node -1",
         ConnTelemetryEvent::connectSuccess(QStringLiteral("1.0.0"), 1500, QStringLiteral(""), -1,
                                            QStringLiteral("auto"), kStart),
         {{"eventType", "connect_success"},
          {"protocol", "auto"},
          {"clientVersion", "1.0.0"},
          {"nodeId", -1},
          {"durationMs", 1500},
          {"timestamp", kStart.toMSecsSinceEpoch()}}},
        {"negative duration is stored as 0",
         ConnTelemetryEvent::connectError(QStringLiteral("1.0.0"), QStringLiteral("connect_error"),
                                          7, QStringLiteral("tcp"), -5, kStart),
         {{"eventType", "connect_error"},
          {"protocol", "tcp"},
          {"clientVersion", "1.0.0"},
          {"nodeId", 7},
          {"durationMs", 0},
          {"errorCode", "connect_error"},
          {"timestamp", kStart.toMSecsSinceEpoch()}}},
        {"error without a duration",
         ConnTelemetryEvent::connectError(QStringLiteral(""), QStringLiteral("core.died"), 7,
                                          QStringLiteral("tcp"), std::nullopt, kStart),
         {{"eventType", "connect_error"},
          {"protocol", "tcp"},
          {"nodeId", 7},
          {"errorCode", "core.died"},
          {"timestamp", kStart.toMSecsSinceEpoch()}}},
        {"reconnect",
         ConnTelemetryEvent::reconnect(QStringLiteral("1.0.0"), 3, QStringLiteral("udp"), kStart),
         {{"eventType", "reconnect"},
          {"protocol", "udp"},
          {"clientVersion", "1.0.0"},
          {"nodeId", 3},
          {"timestamp", kStart.toMSecsSinceEpoch()}}},
        {"disconnect",
         ConnTelemetryEvent::disconnect(QStringLiteral("1.0.0"), 3, QStringLiteral("udp"), kStart),
         {{"eventType", "disconnect"},
          {"protocol", "udp"},
          {"clientVersion", "1.0.0"},
          {"nodeId", 3},
          {"timestamp", kStart.toMSecsSinceEpoch()}}},
    };
    for (const Case& c : cases) {
        // Key order is part of the wire form, so the dumps are compared, not the values.
        EXPECT_EQ(c.event.toJson().dump(), c.expected.dump()) << c.name;
    }
}

// Of 201 events only the newest 200 survive, so nodeId 1 is dropped and the list runs from 2 to
// 201. The build also drains the buffer, which is why hasPending turns false and a second build
// has no events.
TEST(ConnectionTelemetryTest, KeepsTheNewest200Events) {
    ManualClock clock;
    ConnectionTelemetry telemetry(clock.clock());
    // The node id doubles as the event's position, so the ends of the list show which event was
    // dropped.
    for (int i = 1; i <= 201; ++i) {
        telemetry.record(
            ConnTelemetryEvent::reconnect(QStringLiteral(""), i, QStringLiteral(""), kStart));
    }
    const Json payload = telemetry.buildUploadPayload();
    const Json& events = payload.at("events");
    ASSERT_EQ(events.size(), 200u);
    EXPECT_EQ(events.front().at("nodeId"), 2);
    EXPECT_EQ(events.back().at("nodeId"), 201);
    EXPECT_FALSE(telemetry.hasPending());
    EXPECT_TRUE(telemetry.buildUploadPayload().at("events").empty());
}

// Top-level keys come in the order deviceId, platform, sessionId, reportedAt, events. platform is
// "macos" here, and sessionId is empty until a session is started.
TEST(ConnectionTelemetryTest, PayloadCarriesTheDimensionsAndTheLatestSession) {
    ManualClock clock;
    ConnectionTelemetry telemetry(clock.clock());
    telemetry.setDeviceId(QStringLiteral("device-1"));
    telemetry.record(
        ConnTelemetryEvent::reconnect(QStringLiteral(""), 0, QStringLiteral(""), kStart));

    const Json before = telemetry.buildUploadPayload();
    EXPECT_EQ(before.dump(), Json({{"deviceId", "device-1"},
                                   {"platform", "macos"},
                                   {"sessionId", ""},
                                   {"reportedAt", kStart.toMSecsSinceEpoch()},
                                   {"events",
                                    {{{"eventType", "reconnect"},
                                      {"protocol", ""},
                                      {"timestamp", kStart.toMSecsSinceEpoch()}}}}})
                                 .dump());

    // Started after the first build, the session appears only in later payloads. reportedAt
    // follows the clock at build time (kStart + 250), not the events' times. The events list is
    // empty because the first build already took the one event.
    const QString session = telemetry.startSession();
    clock.now = kStart.addMSecs(250);
    const Json after = telemetry.buildUploadPayload();
    EXPECT_EQ(after.at("sessionId"), session.toStdString());
    EXPECT_EQ(after.at("reportedAt"), kStart.toMSecsSinceEpoch() + 250);
    EXPECT_TRUE(after.at("events").empty());
}

// Ids take the form "s-<start ms>-<1 to 8 lowercase hex digits>". The clock never moves, so all 20
// ids share the time part, and startSession also makes the new id the current sessionId().
TEST(ConnectionTelemetryTest, SessionIdsCarryTheTimeAndARandomHexNumber) {
    ManualClock clock;
    ConnectionTelemetry telemetry(clock.clock());
    const QRegularExpression form(
        QStringLiteral("^s-%1-[0-9a-f]{1,8}$").arg(kStart.toMSecsSinceEpoch()));
    QSet<QString> ids;
    for (int i = 0; i < 20; ++i) {
        const QString id = telemetry.startSession();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        EXPECT_EQ(telemetry.sessionId(), id);
        ids.insert(id);
    }
    // Ids of one millisecond differ by their random part.
    EXPECT_GT(ids.size(), 1);
}

// One step fed to the recorder.
struct TelemetryStep {
    // status is read only for status steps and faultCode only for fault steps; the other field
    // keeps its default.
    enum class Kind { begin, status, fault } kind;
    ClashCoreStatus status = ClashCoreStatus::none;
    const char* faultCode = "";
};
// A beginConnect step; the helpers below build the other two kinds.
TelemetryStep begin() {
    return {TelemetryStep::Kind::begin};
}
TelemetryStep status(ClashCoreStatus s) {
    return {TelemetryStep::Kind::status, s};
}
TelemetryStep fault(const char* code) {
    return {TelemetryStep::Kind::fault, ClashCoreStatus::none, code};
}

// What one recorded event is expected to be: type, error code, whether it has a duration.
struct Expected {
    // An errorCode of "" stands for an event without one, matching the default of event.value
    // below.
    const char* type;
    const char* errorCode = "";
    bool hasDuration = false;
};

// What the cases show. beginConnect records connect_attempt. A connecting that follows it records
// nothing. The first connected or connectError after the attempt records success or error with a
// duration, and later ones carry none. From connected, a disconnected gives disconnect, but going
// through disconnecting gives nothing. From connected, connecting gives reconnect. A status
// repeated in a row counts once. Without beginConnect, disconnected then connecting records
// nothing. A core fault adds connect_error with its code and leaves the status as connected.
TEST(ConnectionTelemetryRecorderTest, TurnsStatusSequencesIntoEvents) {
    using S = ClashCoreStatus;
    struct Case {
        const char* name;
        std::vector<TelemetryStep> steps;
        std::vector<Expected> events;
    };
    const std::vector<Case> cases = {
        {"success; the core client's own connecting records nothing",
         {begin(), status(S::connecting), status(S::connected)},
         {{"connect_attempt"}, {"connect_success", "", true}}},
        {"start that fails",
         {begin(), status(S::connecting), status(S::connectError)},
         {{"connect_attempt"}, {"connect_error", "connect_error", true}}},
        {"failed TUN start, then a fallback that succeeds",
         {begin(), status(S::connecting), status(S::connectError), status(S::connecting),
          status(S::connected)},
         {{"connect_attempt"}, {"connect_error", "connect_error", true}, {"connect_success"}}},
        {"connected, then disconnected",
         {begin(), status(S::connected), status(S::disconnected)},
         {{"connect_attempt"}, {"connect_success", "", true}, {"disconnect"}}},
        {"connected, disconnecting, disconnected",
         {begin(), status(S::connected), status(S::disconnecting), status(S::disconnected)},
         {{"connect_attempt"}, {"connect_success", "", true}}},
        {"connected, then connecting again",
         {begin(), status(S::connected), status(S::connecting)},
         {{"connect_attempt"}, {"connect_success", "", true}, {"reconnect"}}},
        {"disconnected, then connecting", {status(S::disconnected), status(S::connecting)}, {}},
        {"a repeated status counts once",
         {begin(), status(S::connected), status(S::connected), status(S::connecting),
          status(S::connecting)},
         {{"connect_attempt"}, {"connect_success", "", true}, {"reconnect"}}},
        {"a core fault while connected leaves the status as it was",
         {begin(), status(S::connected), fault("core.died"), status(S::disconnected)},
         {{"connect_attempt"},
          {"connect_success", "", true},
          {"connect_error", "core.died"},
          {"disconnect"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        ConnectionTelemetry telemetry(clock.clock());
        ConnectionTelemetryRecorder recorder(telemetry);
        for (const TelemetryStep& step : c.steps) {
            // The clock moves 100 ms before each step, so steps get distinct times. With begin at
            // +100 ms and connected at +300 ms, the success would carry 200 ms.
            clock.now = clock.now.addMSecs(100);
            switch (step.kind) {
                case TelemetryStep::Kind::begin:
                    recorder.beginConnect(5, QStringLiteral("vless"));
                    break;
                case TelemetryStep::Kind::status:
                    recorder.onStatusChanged(step.status);
                    break;
                case TelemetryStep::Kind::fault:
                    recorder.recordCoreFault(QString::fromUtf8(step.faultCode));
                    break;
            }
        }
        // One build after all steps yields every event of the case, in recording order.
        const Json events = telemetry.buildUploadPayload().at("events");
        ASSERT_EQ(events.size(), c.events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            const Json& event = events[i];
            EXPECT_EQ(event.at("eventType"), c.events[i].type) << i;
            // value() returns "" when errorCode is absent, so events without a code match the
            // default in Expected.
            EXPECT_EQ(event.value("errorCode", ""), c.events[i].errorCode) << i;
            EXPECT_EQ(event.contains("durationMs"), c.events[i].hasDuration) << i;
            // Every event, reconnect, disconnect and fault included, carries the node and protocol
            // given to beginConnect.
            EXPECT_EQ(event.at("nodeId"), 5) << i;
            EXPECT_EQ(event.at("protocol"), "vless") << i;
        }
    }
}

// beginConnect starts a session, so sessionId is read right after it. The success duration is the
// clock's advance since beginConnect: 1234 ms, with the timestamp kStart + 1234. The clientVersion
// and installDay set on the telemetry appear on both of the recorder's events.
TEST(ConnectionTelemetryRecorderTest, MeasuresTheAttemptFromItsBeginning) {
    ManualClock clock;
    ConnectionTelemetry telemetry(clock.clock());
    telemetry.setClientVersion(QStringLiteral("2.0.1"));
    telemetry.setInstallDay(QStringLiteral("2024-05-01"));
    ConnectionTelemetryRecorder recorder(telemetry);

    recorder.beginConnect(9, QStringLiteral("hysteria2"));
    const QString session = telemetry.sessionId();
    clock.now = kStart.addMSecs(1234);
    recorder.onStatusChanged(ClashCoreStatus::connected);

    const Json payload = telemetry.buildUploadPayload();
    EXPECT_EQ(payload.at("sessionId"), session.toStdString());
    EXPECT_EQ(payload.at("events").dump(),
              Json::array({{{"eventType", "connect_attempt"},
                            {"protocol", "hysteria2"},
                            {"clientVersion", "2.0.1"},
                            {"nodeId", 9},
                            {"installDay", "2024-05-01"},
                            {"timestamp", kStart.toMSecsSinceEpoch()}},
                           {{"eventType", "connect_success"},
                            {"protocol", "hysteria2"},
                            {"clientVersion", "2.0.1"},
                            {"nodeId", 9},
                            {"durationMs", 1234},
                            {"installDay", "2024-05-01"},
                            {"timestamp", kStart.toMSecsSinceEpoch() + 1234}}})
                  .dump());
}

// Elapsed time is 60 s negative when the clock goes back, and the recorded duration is 0, not
// negative.
TEST(ConnectionTelemetryRecorderTest, ClockGoingBackGivesZeroDuration) {
    ManualClock clock;
    ConnectionTelemetry telemetry(clock.clock());
    ConnectionTelemetryRecorder recorder(telemetry);
    recorder.beginConnect(1, QStringLiteral("auto"));
    clock.now = kStart.addSecs(-60);
    recorder.onStatusChanged(ClashCoreStatus::connectError);
    EXPECT_EQ(telemetry.buildUploadPayload().at("events").back().at("durationMs"), 0);
}

// Without beginConnect no session exists, so sessionId is empty. A status change and a core fault
// still record events, but those events have no nodeId, no duration and an empty protocol.
TEST(ConnectionTelemetryRecorderTest, BeforeAnyAttemptEventsHaveNoNodeAndNoProtocol) {
    ManualClock clock;
    ConnectionTelemetry telemetry(clock.clock());
    ConnectionTelemetryRecorder recorder(telemetry);
    recorder.onStatusChanged(ClashCoreStatus::connected);
    recorder.recordCoreFault(QStringLiteral("core.start.panic"));

    const Json payload = telemetry.buildUploadPayload();
    EXPECT_EQ(payload.at("sessionId"), "");
    EXPECT_EQ(eventTypes(payload),
              QStringList({QStringLiteral("connect_success"), QStringLiteral("connect_error")}));
    for (const Json& event : payload.at("events")) {
        EXPECT_FALSE(event.contains("nodeId"));
        EXPECT_FALSE(event.contains("durationMs"));
        EXPECT_EQ(event.at("protocol"), "");
    }
}

}  // namespace
}  // namespace tolvex
