#include "common/outside_text.h"

#include "common/held_secrets.h"

namespace tolvex {
namespace {

// What of a held secret a cut may leave at the end of what it keeps, unmasked: too little to
// tell, and a mask for less would stand over ordinary words.
constexpr qsizetype kShownOfACutSecret = 2;

}  // namespace

QString shortenedOutsideText(const QString& text) {
    // Before the cut, while a held secret in it is still whole.
    const QString safe = HeldSecrets::masked(text);
    if (safe.size() <= kMaxOutsideTextLength) {
        return safe;
    }
    qsizetype keep = kMaxOutsideTextLength;
    // Never half of a character that takes two UTF-16 units.
    if (safe[keep - 1].isHighSurrogate()) {
        --keep;
    }
    return HeldSecrets::masked(safe.first(keep), kShownOfACutSecret + 1) + QChar(0x2026);
}

}  // namespace tolvex
