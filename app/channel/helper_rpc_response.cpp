/*
 * Turns a helper's reply line into a HelperRpcResponse. Text that is not JSON, or JSON that is not
 * an object, becomes the fixed invalid response; any object is read field by field without
 * failing.
 */
#include "channel/helper_rpc_response.h"

#include "common/app_logger.h"
#include "common/json_reader.h"
#include "model/json_fields.h"

namespace tolvex {
namespace {

// None when json::field finds nothing for the key; otherwise the value's text form.
std::optional<QString> textForm(const Json& object, const char* key) {
    const Json* value = json::field(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return json::textForm(*value);
}

HelperRpcResponse invalidResponse() {
    HelperRpcResponse response;
    response.error = QStringLiteral("invalid helper response");
    return response;
}

}  // namespace

HelperRpcResponse HelperRpcResponse::fromJsonLine(const QString& line) {
    Json value;
    try {
        value = readJson(line);
    } catch (const JsonReadError& e) {
        AppLogger::coreError(QStringLiteral("Failed to parse helper response"),
                             QString::fromUtf8(e.what()));
        return invalidResponse();
    }
    if (!value.is_object()) {
        return invalidResponse();
    }
    HelperRpcResponse response;
    response.id = textForm(value, "id");
    const Json* ok = json::field(value, "ok");
    // Only the boolean true counts; "true" as a string or the number 1 leave ok false.
    response.ok = ok != nullptr && ok->is_boolean() && ok->get<bool>();
    response.error = textForm(value, "error");
    if (const Json* data = json::field(value, "data")) {
        response.data = *data;
    }
    return response;
}

}  // namespace tolvex
