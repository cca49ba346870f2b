#pragma once

#include <functional>
#include <map>

#include <QString>

#include "generated/intl/message_lookup.h"

// Picks a language's table and files it in the message catalogue. The steps after
// initializeMessages are its parts; they are declared here so tests can reach them.
namespace tolvex::intl {

// Files the table for `localeName` in the catalogue (creating the catalogue's registry on first
// use). False when no interface language matches the name; true otherwise, also when the
// language was filed before. Completes before it returns: every table is part of the program.
bool initializeMessages(const QString& localeName);

// One entry per interface language code, "af" to "ru". No table is loaded late, so each loader
// completes at once and does nothing; the map is what tells a language code from any other name.
using LibraryLoader = std::function<void()>;
const std::map<QString, LibraryLoader>& _deferredLibraries();

// The table of the first of the name's candidates for which one exists, or null.
const MessageLookup* _findGeneratedMessagesFor(const QString& localeName);

// Whether _findExact gives a table for the name; false, not an error, on any failure.
bool _messagesExistFor(const QString& localeName);

// The table whose language code is exactly `code` (case-sensitive: "EN" and "pt_BR" have none),
// built on its first request and the same instance from then on; null for any other name.
const MessageLookup* _findExact(const QString& code);

}  // namespace tolvex::intl
