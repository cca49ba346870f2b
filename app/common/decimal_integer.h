#pragma once

#include <optional>

#include <QString>
#include <QStringView>

namespace tolvex {

// Decimal digits with an optional leading "+" or "-", nothing else (no blanks, no "0x"); leading
// zeros are fine ("080" is 80). Nothing when the text is not such a number or does not fit in
// 64 bits.
std::optional<qint64> parseDecimalInteger(QStringView text);

// One or more ASCII digits and nothing else (no sign, no blank), as a person types a number
// into a field that asks for digits; leading zeros are fine. Nothing when the text holds
// anything else or does not fit in 64 bits.
std::optional<qint64> parseDigits(QStringView text);

// `text` with every decimal digit of any script (Arabic-Indic and Persian, Devanagari, full
// width) written as the ASCII digit of its value, as a person may type a number in their
// language's digits; everything else unchanged.
QString withAsciiDigits(QStringView text);

}  // namespace tolvex
