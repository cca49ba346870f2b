#pragma once

#include <optional>

#include <QString>

#include "common/json.h"
#include "common/json_converter_registry.h"
#include "model/json_fields.h"
#include "model/json_type_error.h"

namespace tolvex {

// The envelope of the backend's answers: {"code": 0, "msg": "...", "data": ...}. A success only
// when "code" is 0; T is a registered record, or Json for data taken as it came.
template <typename T>
struct BaseResp {
    std::optional<qint64> code;
    std::optional<QString> msg;
    std::optional<T> data;

    bool isSuccess() const { return code == 0; }

    // Strict: "code" must be an integer and "msg" a text (either may be absent or null), and
    // "data" must convert to T; anything else throws JsonTypeError. Taken by value so that a
    // caller can hand over a whole answer and its data is moved, not copied.
    static BaseResp fromJson(Json object) {
        json::requireObject(object);
        BaseResp resp;
        if (const Json* code = json::field(object, "code")) {
            if (!code->is_number_integer()) {
                throw JsonTypeError("code", "a whole number", json::typeName(*code));
            }
            resp.code = code->get<qint64>();
        }
        if (const Json* msg = json::field(object, "msg")) {
            try {
                resp.msg = json::textOf(*msg);
            } catch (const JsonTypeError& e) {
                throw e.under("msg");
            }
        }
        if (const auto data = object.find("data"); data != object.end()) {
            try {
                resp.data = JsonConverterRegistry::instance().convert<T>(std::move(*data));
            } catch (const JsonTypeError& e) {
                throw e.under("data");
            }
        }
        return resp;
    }
};

// Registers the readers of every record the backend answers with. Start-up calls it once,
// before the app state is loaded and before any backend request.
void initJsonConverters();

}  // namespace tolvex
