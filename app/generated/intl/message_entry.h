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

// Each language's rows, in the one key order every table shares; defined in messages_<code>.cpp.
MessageEntries messageEntriesAf();
MessageEntries messageEntriesAr();
MessageEntries messageEntriesDe();
MessageEntries messageEntriesEl();
MessageEntries messageEntriesEn();
MessageEntries messageEntriesEs();
MessageEntries messageEntriesFa();
MessageEntries messageEntriesFr();
MessageEntries messageEntriesHi();
MessageEntries messageEntriesId();
MessageEntries messageEntriesIt();
MessageEntries messageEntriesJa();
MessageEntries messageEntriesKo();
MessageEntries messageEntriesMs();
MessageEntries messageEntriesPt();
MessageEntries messageEntriesRu();

}  // namespace tolvex::intl
