/*
 * Files tables under locale names and finds a locale's table by resolving the name with
 * verifiedLocaleName against the filed names. tableFor keeps its last answer. addLocale clears
 * that answer, so a newly filed table can be found, and find and lookup both go through tableFor.
 */
#include "generated/intl/message_registry.h"

#include "generated/intl/locale_names.h"

namespace tolvex::intl {

bool MessageRegistry::contains(const QString& localeName) const {
    return _tables.contains(localeName);
}

void MessageRegistry::addLocale(const QString& localeName, const TableFinder& find) {
    if (contains(localeName)) {
        return;
    }
    const QString canonical = canonicalLocaleName(localeName);
    const MessageLookup* table = find(canonical);
    if (table == nullptr) {
        return;
    }
    // Filing under both names lets the raw name pass contains() at once and lets other spellings
    // with the same canonical form reach the table; "pt-br" fills both "pt-br" and "pt_BR".
    _tables[localeName] = table;
    _tables[canonical] = table;
    // A name that found nothing before may find this table now.
    _lastLocale.reset();
}

const MessageLookup* MessageRegistry::tableFor(const QString& localeName) {
    if (_lastLocale != localeName) {
        const auto name = verifiedLocaleName(
            localeName, [this](const QString& candidate) { return contains(candidate); });
        _lastLocale = localeName;
        // A null answer is kept too, so a name without a table is searched again only after the
        // name changes or a locale is added.
        _lastTable = name ? _tables.at(*name) : nullptr;
    }
    return _lastTable;
}

std::optional<QString> MessageRegistry::find(const QString& key, const QVariantList& values,
                                             const QString& localeName) {
    const MessageLookup* table = tableFor(localeName);
    if (table == nullptr) {
        return std::nullopt;
    }
    return table->message(key, values);
}

QString MessageRegistry::lookup(const QString& defaultText, const QString& key,
                                const QVariantList& values, const QString& localeName) {
    return find(key, values, localeName).value_or(defaultText);
}

}  // namespace tolvex::intl
