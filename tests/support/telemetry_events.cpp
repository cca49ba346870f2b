/*
 * Flattens a telemetry upload's "events" array into strings of eventType, with ":errorCode"
 * appended when the event has one. at() throws when the payload has no "events" or an event has no
 * "eventType".
 */
#include "support/telemetry_events.h"

namespace tolvex::test {

QStringList telemetryEventsOf(const Json& payload) {
    QStringList events;
    for (const Json& event : payload.at("events")) {
        QString text = QString::fromStdString(event.at("eventType").get<std::string>());
        if (event.contains("errorCode")) {
            text += u':' + QString::fromStdString(event.at("errorCode").get<std::string>());
        }
        events.append(text);
    }
    return events;
}

}  // namespace tolvex::test
