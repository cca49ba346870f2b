#include "common/outside_text.h"

namespace tolvex {

QString shortenedOutsideText(const QString& text) {
    if (text.size() <= kMaxOutsideTextLength) {
        return text;
    }
    qsizetype keep = kMaxOutsideTextLength;
    // Never half of a character that takes two UTF-16 units.
    if (text[keep - 1].isHighSurrogate()) {
        --keep;
    }
    return text.first(keep) + QChar(0x2026);
}

}  // namespace tolvex
