#pragma once

#include <stdexcept>

#include <QString>

#include "common/error_text.h"
#include "common/outside_text.h"

namespace tolvex {

// A backend call that failed, with the plain text to show the user: the backend's own "msg",
// the text of its answer, or what went wrong on the way (which may be empty).
//
// The text comes from the server and goes into a toast and the log, so it is cut as every
// outside text is (shortenedOutsideText).
class ApiError : public std::runtime_error, public WholeTextError {
public:
    static constexpr qsizetype kMaxMessageLength = kMaxOutsideTextLength;

    enum class Reason {
        other,
        // The answer was beyond the request's bound, so nothing of it was read.
        answerTooLarge,
    };

    explicit ApiError(const QString& message, Reason reason = Reason::other)
        : ApiError(Shortened{shortenedOutsideText(message)}, reason) {}

    const QString& message() const { return _message; }
    Reason reason() const { return _reason; }
    QString wholeText() const override { return _message; }

private:
    struct Shortened {
        QString text;
    };

    ApiError(Shortened message, Reason reason)
        : std::runtime_error(message.text.toStdString()),
          _message(std::move(message.text)),
          _reason(reason) {}

    QString _message;
    Reason _reason;
};

}  // namespace tolvex
