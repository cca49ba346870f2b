/*
 * Builds AppLocale values: the constructor brings the language code to its current form,
 * withScript adds a script, and toString joins the parts with underscores, leaving out absent or
 * empty ones.
 */
#include "generated/app_locale.h"

#include <utility>

#include <QHash>

namespace tolvex {
namespace {

// The withdrawn two-letter language codes and the codes that replaced them.
QString currentLanguageCode(const QString& code) {
    // Only these five are mapped. Any other code, including a variant in capitals such as "IN",
    // comes back unchanged through value(code, code).
    static const QHash<QString, QString> replaced = {
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    return replaced.value(code, code);
}

// An empty part counts as not given, so AppLocale("pt", "") prints as "pt", though countryCode()
// stays present.
bool given(const std::optional<QString>& part) {
    return part && !part->isEmpty();
}

}  // namespace

AppLocale::AppLocale(const QString& languageCode, std::optional<QString> countryCode)
    : _languageCode(currentLanguageCode(languageCode)), _countryCode(std::move(countryCode)) {}

// Goes through the constructor, so the language code is replaced in the same way; the script is
// set after.
AppLocale AppLocale::withScript(const QString& languageCode, QString scriptCode,
                                std::optional<QString> countryCode) {
    AppLocale locale(languageCode, std::move(countryCode));
    locale._scriptCode = std::move(scriptCode);
    return locale;
}

// Example: withScript("iw", "Hebr", "IL") gives "he_Hebr_IL".
QString AppLocale::toString() const {
    QString text = _languageCode;
    if (given(_scriptCode)) {
        text += u'_' + *_scriptCode;
    }
    if (given(_countryCode)) {
        text += u'_' + *_countryCode;
    }
    return text;
}

}  // namespace tolvex
