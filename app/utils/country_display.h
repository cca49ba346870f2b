#pragma once

#include <optional>

#include <QString>

#include "utils/country_table.h"

namespace tolvex {

// The backend's area code as the country table and the flags know it: in capitals, with "UK"
// read as "GB". An absent or empty code comes back as it came.
std::optional<QString> normalizeAreaCode(const std::optional<QString>& code);

// The country of an area code in the generated table, or nullptr for an absent or empty code,
// "auto" (the Auto Select node) and codes that name no country. The row lives as long as the
// process.
const CountryRow* lookupCountry(const std::optional<QString>& code);

// The country's name in `languageCode` (a bare code such as "fr") when the table has one, else
// its English name; none when the code names no country.
std::optional<QString> resolveCountryName(const std::optional<QString>& code,
                                          const std::optional<QString>& languageCode);

}  // namespace tolvex
