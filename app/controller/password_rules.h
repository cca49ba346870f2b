#pragma once

#include <optional>

#include <QString>

namespace tolvex {

class S;

// What a password chosen for an account must be: at least kMinimumLength characters as the user
// sees them (not UTF-16 units), and the same both times where it is typed twice. The sign-up and
// the change of a password hold to the same rules.
class PasswordRules {
public:
    PasswordRules() = delete;

    static constexpr int kMinimumLength = 8;

    // The toast that names the first rule `password` breaks, the repeat's before the length's;
    // none when it keeps them. Without `repeated` only the length counts.
    static std::optional<QString> problem(const QString& password,
                                          const std::optional<QString>& repeated, const S& texts);
};

}  // namespace tolvex
