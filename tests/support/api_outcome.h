#pragma once

#include <ostream>

#include <QString>
#include <qcoro/qcorotask.h>

#include "http/api_error.h"
#include "model/json_fields.h"
#include "model/json_type_error.h"
#include "support/test_support.h"

namespace tolvex::test {

// How a backend call ended: its result as compact JSON, the ApiError's text, or a type error.
struct Outcome {
    enum class Kind { value, apiError, typeError };
    Kind kind;
    QString text;

    bool operator==(const Outcome&) const = default;
    friend void PrintTo(const Outcome& outcome, std::ostream* out) {
        static const char* names[] = {"value", "apiError", "typeError"};
        *out << names[int(outcome.kind)] << " \"" << outcome.text.toStdString() << '"';
    }
};

inline Outcome valueOutcome(const QString& json) {
    return {Outcome::Kind::value, json};
}
inline Outcome valueOutcome(const Json& json) {
    return {Outcome::Kind::value, json::compactText(json)};
}
inline Outcome apiErrorOutcome(const QString& text) {
    return {Outcome::Kind::apiError, text};
}
inline Outcome typeErrorOutcome() {
    return {Outcome::Kind::typeError, {}};
}

template <typename T>
QCoro::Task<Outcome> outcomeOf(QCoro::Task<T> call) {
    try {
        const T result = co_await std::move(call);
        co_return valueOutcome(json::value(result));
    } catch (const ApiError& e) {
        co_return apiErrorOutcome(e.message());
    } catch (const JsonTypeError&) {
        co_return typeErrorOutcome();
    }
}

// The call run to its end on a nested event loop.
template <typename T>
Outcome outcomeOfRun(QCoro::Task<T> call) {
    return runTask(outcomeOf(std::move(call)));
}

}  // namespace tolvex::test
