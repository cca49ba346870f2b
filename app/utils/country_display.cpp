#include "utils/country_display.h"

#include "utils/country_table.h"

namespace tolvex {
namespace {

QHash<QString, CountryEntry> buildCountries() {
    const auto languages = countryLanguages();
    QHash<QString, CountryEntry> countries;
    for (const CountryRow& row : countryRows()) {
        CountryEntry entry{QString::fromUtf8(row.code), QString::fromUtf8(row.englishName), {}};
        for (std::size_t i = 0; i < languages.size(); ++i) {
            if (row.localizedNames[i] != nullptr) {
                entry.localizedNames.insert(QString::fromUtf8(languages[i]),
                                            QString::fromUtf8(row.localizedNames[i]));
            }
        }
        countries.insert(entry.code, std::move(entry));
    }
    return countries;
}

const QHash<QString, CountryEntry>& countries() {
    static const QHash<QString, CountryEntry> table = buildCountries();
    return table;
}

}  // namespace

std::optional<QString> normalizeAreaCode(const std::optional<QString>& code) {
    if (!code || code->isEmpty()) {
        return code;
    }
    const QString upper = code->toUpper();
    return upper == u"UK" ? QStringLiteral("GB") : upper;
}

const CountryEntry* lookupCountry(const std::optional<QString>& code) {
    const std::optional<QString> normalized = normalizeAreaCode(code);
    if (!normalized || normalized->isEmpty() || *normalized == u"AUTO") {
        return nullptr;
    }
    const auto& table = countries();
    const auto found = table.constFind(*normalized);
    return found == table.constEnd() ? nullptr : &found.value();
}

std::optional<QString> resolveCountryName(const std::optional<QString>& code,
                                          const std::optional<QString>& languageCode) {
    const CountryEntry* entry = lookupCountry(code);
    if (entry == nullptr) {
        return std::nullopt;
    }
    if (languageCode) {
        const auto localized = entry->localizedNames.constFind(*languageCode);
        if (localized != entry->localizedNames.constEnd()) {
            return localized.value();
        }
    }
    return entry->englishName;
}

}  // namespace tolvex
