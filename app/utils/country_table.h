#pragma once

#include <array>
#include <span>

namespace tolvex {

// The interface languages other than English that the country table names countries in.
inline constexpr std::size_t kCountryLanguageCount = 15;

// One country of the generated table (utils/country_table.cpp, written by
// scripts/gen_country_table): its ISO 3166-1 alpha-2 code in capitals, its English name, and
// its name in each language of countryLanguages(), nullptr where the English name serves.
struct CountryRow {
    const char* code;
    const char* englishName;
    std::array<const char*, kCountryLanguageCount> localizedNames;
};

std::span<const char* const> countryLanguages();
// In the order of their codes, so that a code is found by halving.
std::span<const CountryRow> countryRows();

}  // namespace tolvex
