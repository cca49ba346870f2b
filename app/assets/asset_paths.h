#pragma once

#include <optional>

#include <QString>

namespace tolvex {

// The flag of a backend area code as a Qt resource (":/assets/flags/gb.svg" for "GB", "gb" and
// "UK"), or an empty text when there is none to show: no code, "auto" (the Auto Select node) or
// a code of no country that the app carries a flag of.
QString flagResource(const std::optional<QString>& area);

}  // namespace tolvex
