#include "utils/country_display.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace tolvex {

std::optional<QString> normalizeAreaCode(const std::optional<QString>& code) {
    if (!code || code->isEmpty()) {
        return code;
    }
    const QString upper = code->toUpper();
    return upper == u"UK" ? QStringLiteral("GB") : upper;
}

// Names are read from the generated table where they are asked for, never copied: the table in
// all sixteen languages would take most of a megabyte as Qt strings, for the one language the
// interface shows.
const CountryRow* lookupCountry(const std::optional<QString>& code) {
    const std::optional<QString> normalized = normalizeAreaCode(code);
    if (!normalized || normalized->isEmpty() || *normalized == u"AUTO") {
        return nullptr;
    }
    const QByteArray wanted = normalized->toUtf8();
    const std::span<const CountryRow> rows = countryRows();
    const auto found = std::lower_bound(rows.begin(), rows.end(), wanted,
                                        [](const CountryRow& row, const QByteArray& key) {
                                            return std::strcmp(row.code, key.constData()) < 0;
                                        });
    return found != rows.end() && wanted == found->code ? &*found : nullptr;
}

std::optional<QString> resolveCountryName(const std::optional<QString>& code,
                                          const std::optional<QString>& languageCode) {
    const CountryRow* row = lookupCountry(code);
    if (row == nullptr) {
        return std::nullopt;
    }
    if (languageCode) {
        const std::span<const char* const> languages = countryLanguages();
        for (std::size_t i = 0; i < languages.size(); ++i) {
            if (*languageCode == QLatin1String(languages[i])) {
                if (row->localizedNames[i] != nullptr) {
                    return QString::fromUtf8(row->localizedNames[i]);
                }
                break;
            }
        }
    }
    return QString::fromUtf8(row->englishName);
}

}  // namespace tolvex
