#pragma once

#include <span>

namespace tolvex::intl {

// One message of a language's table, as the table file lists it (UTF-8 text). The one message
// that takes two values (first0DaysFreeThen1) holds its two pieces: the first value goes after
// `text`, the second after `secondPiece`.
struct MessageEntry {
    const char* key;
    const char* text;
    const char* secondPiece = nullptr;
};

using MessageEntries = std::span<const MessageEntry>;

}  // namespace tolvex::intl
