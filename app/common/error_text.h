#pragma once

#include <exception>

#include <QString>

namespace tolvex {

// What a caught error says, for a log line: what() of a standard exception, "unknown error"
// for anything else.
QString errorText(const std::exception_ptr& error);

}  // namespace tolvex
