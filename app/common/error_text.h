#pragma once

#include <exception>

#include <QString>

namespace tolvex {

// The text of a caught failure, for a log line: what() of a std::exception, "unknown error"
// for anything else.
QString errorText(const std::exception_ptr& error);

}  // namespace tolvex
