/*
 * Checks a chosen password and returns the localised toast for the first rule it breaks.
 */
#include "controller/password_rules.h"

#include "generated/l10n.h"

namespace tolvex {

std::optional<QString> PasswordRules::problem(const QString& password,
                                              const std::optional<QString>& repeated,
                                              const S& texts) {
    if (repeated && *repeated != password) {
        return texts.passwordAndConfirmationPasswordDoNotMatch();
    }
    // toUcs4 counts code points, so "abcdefg😀" passes with 8 even though it has 9 UTF-16 units.
    if (password.toUcs4().size() < kMinimumLength) {
        return texts.passwordMustBeAtLeast8Characters();
    }
    return std::nullopt;
}

}  // namespace tolvex
