/*
 * Maps each interface language code to its row function and builds a language's MessageLookup only
 * when that language is first asked for. initializeMessages resolves the name against the loader
 * map, runs that language's loader, makes sure the catalogue has a registry and files the table
 * through addLocale. addLocale then calls _findGeneratedMessagesFor, which resolves the name a
 * second time, this time against the tables that can actually be built.
 */
#include "generated/intl/messages_all.h"

#include <array>
#include <iterator>
#include <memory>

#include "generated/intl/locale_names.h"
#include "generated/intl/message_catalogue.h"

namespace tolvex::intl {
namespace {

struct TableSource {
    const char* code;
    MessageEntries (*rows)();
};

// The interface languages and their tables, in code order. A language's table file defines its
// messageEntries<Code>(); adding the language is one line here.
constexpr TableSource kTables[] = {
    {"af", messageEntriesAf}, {"ar", messageEntriesAr}, {"de", messageEntriesDe},
    {"el", messageEntriesEl}, {"en", messageEntriesEn}, {"es", messageEntriesEs},
    {"fa", messageEntriesFa}, {"fr", messageEntriesFr}, {"hi", messageEntriesHi},
    {"id", messageEntriesId}, {"it", messageEntriesIt}, {"ja", messageEntriesJa},
    {"ko", messageEntriesKo}, {"ms", messageEntriesMs}, {"pt", messageEntriesPt},
    {"ru", messageEntriesRu},
};

}  // namespace

const std::map<QString, LibraryLoader>& _deferredLibraries() {
    static const std::map<QString, LibraryLoader> libraries = [] {
        std::map<QString, LibraryLoader> loaders;
        for (const TableSource& table : kTables) {
            // Each loader is empty; only the map's keys matter, read by initializeMessages and
            // supportedLocales.
            loaders.emplace(QString::fromLatin1(table.code), [] {});
        }
        return loaders;
    }();
    return libraries;
}

const MessageLookup* _findExact(const QString& code) {
    // One slot per kTables entry at the same index; a slot stays empty until its code is first
    // asked for, and its table lives until the program ends.
    static std::array<std::unique_ptr<MessageLookup>, std::size(kTables)> built;
    for (std::size_t i = 0; i < std::size(kTables); ++i) {
        if (code == QLatin1String(kTables[i].code)) {
            if (!built[i]) {
                built[i] = std::make_unique<MessageLookup>(code, kTables[i].rows());
            }
            return built[i].get();
        }
    }
    return nullptr;
}

bool _messagesExistFor(const QString& localeName) {
    try {
        return _findExact(localeName) != nullptr;
    } catch (...) {
        return false;
    }
}

const MessageLookup* _findGeneratedMessagesFor(const QString& localeName) {
    const auto name = verifiedLocaleName(localeName, _messagesExistFor);
    return name ? _findExact(*name) : nullptr;
}

bool initializeMessages(const QString& localeName) {
    const auto& libraries = _deferredLibraries();
    const auto name = verifiedLocaleName(localeName, [&libraries](const QString& candidate) {
        return libraries.contains(candidate);
    });
    if (!name) {
        return false;
    }
    libraries.at (*name)();
    MessageCatalogue::installRegistryOnce([] { return std::make_unique<MessageRegistry>(); });
    MessageCatalogue::registry()->addLocale(*name, _findGeneratedMessagesFor);
    return true;
}

}  // namespace tolvex::intl
