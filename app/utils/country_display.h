#pragma once

#include <optional>

#include <QHash>
#include <QString>

namespace tolvex {

// One country: its ISO 3166-1 alpha-2 code in capitals (also the code of its flag), its English
// name, and its name in the interface languages that have one of their own.
struct CountryEntry {
    QString code;
    QString englishName;
    QHash<QString, QString> localizedNames;  // language code ("de", "ja") -> name
};

// The backend's area code as the country table and the flags know it: in capitals, with "UK"
// read as "GB". An absent or empty code comes back as it came.
std::optional<QString> normalizeAreaCode(const std::optional<QString>& code);

// The country of an area code, or nullptr for an absent or empty code, "auto" (the Auto Select
// node) and codes that name no country. The entry lives as long as the process.
const CountryEntry* lookupCountry(const std::optional<QString>& code);

// The country's name in `languageCode` (a bare code such as "fr") when the table has one, else
// its English name; none when the code names no country.
std::optional<QString> resolveCountryName(const std::optional<QString>& code,
                                          const std::optional<QString>& languageCode);

}  // namespace tolvex
