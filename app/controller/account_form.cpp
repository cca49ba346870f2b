/*
 * Checks the e-mail form fields in the order shown and returns the localized toast for the first
 * one that fails, or none when all pass.
 */
#include "controller/account_form.h"

#include "controller/password_rules.h"
#include "generated/l10n.h"

namespace tolvex {

QString AccountForm::email(const QString& typed) {
    return typed.trimmed();
}

std::optional<QString> AccountForm::emailProblem(const QString& typed, const S& texts) {
    if (email(typed).isEmpty()) {
        return texts.pleaseEnterYourEmailAddress();
    }
    return std::nullopt;
}

std::optional<QString> AccountForm::problem(const Fields& fields, const S& texts) {
    if (auto missing = emailProblem(fields.email, texts)) {
        return missing;
    }
    // A form without a code field skips this check; a code made only of blanks counts as missing.
    if (fields.code && fields.code->trimmed().isEmpty()) {
        return texts.pleaseEnterTheVerificationCodeFromTheEmail();
    }
    return PasswordRules::problem(fields.password, fields.repeated, texts);
}

}  // namespace tolvex
