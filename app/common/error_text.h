#pragma once

#include <exception>

#include <QString>

namespace tolvex {

// A failure that keeps its text as a string of the app's. what() is a C string, which ends at
// the first NUL that a text from outside may hold, and the rest of the text with it.
class WholeTextError {
public:
    virtual QString wholeText() const = 0;

protected:
    ~WholeTextError() = default;
};

// The text of a caught failure, for a log line: the whole text of a WholeTextError, what() of
// any other std::exception, "unknown error" for anything else.
QString errorText(const std::exception_ptr& error);

}  // namespace tolvex
