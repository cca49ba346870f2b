#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tolvex::helper {

// What went wrong, in the words the daemon shows: a socket reply, the core state's last error
// or a line on standard error all carry this message and nothing underneath it.
struct Error {
    std::string message;
};

// `what` followed by the system's description of errno, for failures of system calls.
Error system_error(const std::string& what);

// Empty on success.
using Status = std::optional<Error>;

// A value or the error that stopped it from being made.
template <typename T>
class Result {
public:
    Result(T value) : _v(std::move(value)) {}
    Result(Error error) : _v(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(_v); }
    const T& value() const& { return std::get<T>(_v); }
    T&& value() && { return std::get<T>(std::move(_v)); }
    const Error& error() const { return std::get<Error>(_v); }

private:
    std::variant<T, Error> _v;
};

}  // namespace tolvex::helper
