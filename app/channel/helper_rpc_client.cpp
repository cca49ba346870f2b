/*
 * Builds the JSON request object for the helper daemon.
 */
#include "channel/helper_rpc_client.h"

#include "model/json_fields.h"

namespace tolvex {

Json buildHelperRequestEnvelope(const QString& action, const Json& parameters) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    Json envelope = Json::object();
    // The id is decimal text, not a JSON number.
    envelope["id"] = std::to_string(micros);
    envelope["action"] = json::toUtf8(action);
    // Parameters are written after "id" and "action", so a parameter with either name replaces it.
    for (const auto& [key, value] : parameters.items()) {
        envelope[key] = value;
    }
    return envelope;
}

}  // namespace tolvex
