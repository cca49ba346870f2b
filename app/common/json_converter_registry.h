#pragma once

#include <any>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "common/json.h"
#include "model/json_fields.h"

namespace tolvex {

// Turns decoded JSON into backend records by their type. Filled once at start-up
// (initJsonConverters) and read by the backend client's envelope. For the event loop's thread.
class JsonConverterRegistry {
public:
    static JsonConverterRegistry& instance();

    // Stores the reader of T, replacing an earlier one. The converter hands JSON objects to
    // `fromJson` and fails anything else with a JsonTypeError.
    template <typename T>
    void registerConverter(T (*fromJson)(const Json&)) {
        _converters[std::type_index(typeid(T))] = [fromJson](const Json& value) -> std::any {
            json::requireObject(value);
            return fromJson(value);
        };
    }

    // None for JSON null; the value itself when T is Json (untyped), moved when it is handed
    // over; otherwise the registered converter's record. Asking for a type nobody registered
    // is a programming error (std::logic_error).
    template <typename T, typename Value>
    requires std::is_same_v<std::remove_cvref_t<Value>, Json>
    std::optional<T> convert(Value&& value) const {
        if (value.is_null()) {
            return std::nullopt;
        }
        if constexpr (std::is_same_v<T, Json>) {
            return std::forward<Value>(value);
        } else {
            const auto found = _converters.find(std::type_index(typeid(T)));
            if (found == _converters.end()) {
                throw std::logic_error(std::string("no JSON converter is registered for ") +
                                       typeid(T).name());
            }
            return std::any_cast<T>(found->second(value));
        }
    }

    // Tests start from an empty registry.
    void clearForTesting() { _converters.clear(); }

private:
    JsonConverterRegistry() = default;

    std::unordered_map<std::type_index, std::function<std::any(const Json&)>> _converters;
};

}  // namespace tolvex
