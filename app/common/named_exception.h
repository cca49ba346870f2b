#pragma once

#include <exception>
#include <string>

#include <QString>

#include "common/error_text.h"

namespace tolvex {

// A failure that carries nothing but its message, for callers that show or log the text. Its
// text form (and what()) is the kind's name, ": " and the message.
class NamedException : public std::exception, public WholeTextError {
public:
    const QString& message() const { return _message; }
    QString toString() const { return _kind + QStringLiteral(": ") + _message; }
    const char* what() const noexcept override { return _what.c_str(); }
    QString wholeText() const override { return toString(); }

protected:
    NamedException(QString kind, QString message)
        : _kind(std::move(kind)), _message(std::move(message)), _what(toString().toStdString()) {}

private:
    QString _kind;
    QString _message;
    std::string _what;
};

}  // namespace tolvex
