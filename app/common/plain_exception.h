#pragma once

#include "common/named_exception.h"

namespace tolvex {

// The plain failure: its text form is "Exception: " and the message.
class PlainException : public NamedException {
public:
    explicit PlainException(QString message)
        : NamedException(QStringLiteral("Exception"), std::move(message)) {}
};

}  // namespace tolvex
