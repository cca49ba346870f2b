#pragma once

#include <stdexcept>

#include <QString>

namespace tolvex {

// A backend call that failed, with the plain text to show the user: the backend's own "msg",
// the text of its answer, or what went wrong on the way (which may be empty).
class ApiError : public std::runtime_error {
public:
    explicit ApiError(QString message)
        : std::runtime_error(message.toStdString()), _message(std::move(message)) {}

    const QString& message() const { return _message; }

private:
    QString _message;
};

}  // namespace tolvex
