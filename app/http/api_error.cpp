#include "http/api_error.h"

namespace tolvex {

QString ApiError::shortened(const QString& text) {
    if (text.size() <= kMaxMessageLength) {
        return text;
    }
    qsizetype keep = kMaxMessageLength;
    // Never half of a character that takes two UTF-16 units.
    if (text[keep - 1].isHighSurrogate()) {
        --keep;
    }
    return text.first(keep) + QChar(0x2026);
}

}  // namespace tolvex
