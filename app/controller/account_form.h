#pragma once

#include <optional>

#include <QString>

namespace tolvex {

class S;

// What the e-mail forms (sign-in, sign-up, the recovery of a password) must hold before anything
// goes to the backend, checked in the order the form shows its fields: an address, a code where
// the form asks for one, and a password that keeps the PasswordRules.
class AccountForm {
public:
    AccountForm() = delete;

    struct Fields {
        // As typed.
        QString email;
        QString password;
        // Sign-up: the password typed again.
        std::optional<QString> repeated;
        // Recovery: the code the backend mailed, which is sent without the blanks around it.
        std::optional<QString> code;
    };

    // The address as it is sent: without the blanks around it that a paste brings along and
    // that no address holds.
    static QString email(const QString& typed);

    // The toast for a missing address; none when there is one.
    static std::optional<QString> emailProblem(const QString& typed, const S& texts);
    // The toast that names the first field that does not do; none when all do.
    static std::optional<QString> problem(const Fields& fields, const S& texts);
};

}  // namespace tolvex
