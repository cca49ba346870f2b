#pragma once

#include <stdexcept>

#include <QString>

#include "common/outside_text.h"

namespace tolvex {

// A backend call that failed, with the plain text to show the user: the backend's own "msg",
// the text of its answer, or what went wrong on the way (which may be empty).
//
// The text comes from the server and goes into a toast and the log, so it is cut as every
// outside text is (shortenedOutsideText).
class ApiError : public std::runtime_error {
public:
    static constexpr qsizetype kMaxMessageLength = kMaxOutsideTextLength;

    explicit ApiError(const QString& message)
        : ApiError(Shortened{shortenedOutsideText(message)}) {}

    const QString& message() const { return _message; }

private:
    struct Shortened {
        QString text;
    };

    explicit ApiError(Shortened message)
        : std::runtime_error(message.text.toStdString()), _message(std::move(message.text)) {}

    QString _message;
};

}  // namespace tolvex
