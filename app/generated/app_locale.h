#pragma once

#include <optional>

#include <QString>

namespace tolvex {

// A locale as the interface asks for one: a language code, and maybe a script and a country.
// The language code is kept in its current form: a withdrawn code ("in", "iw", ...) is replaced
// by the one that replaced it, so "in" counts as "id" everywhere.
class AppLocale {
public:
    explicit AppLocale(const QString& languageCode,
                       std::optional<QString> countryCode = std::nullopt);
    static AppLocale withScript(const QString& languageCode, QString scriptCode,
                                std::optional<QString> countryCode = std::nullopt);

    const QString& languageCode() const { return _languageCode; }
    // Absent, or present and possibly empty: the two differ for the locale name of a load.
    const std::optional<QString>& countryCode() const { return _countryCode; }
    const std::optional<QString>& scriptCode() const { return _scriptCode; }

    // The language, then the script and the country where they are given, joined by "_":
    // "pt_BR", "zh_Hant_TW", "en".
    QString toString() const;

    bool operator==(const AppLocale&) const = default;

private:
    QString _languageCode;
    std::optional<QString> _scriptCode;
    std::optional<QString> _countryCode;
};

}  // namespace tolvex
