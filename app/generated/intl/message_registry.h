#pragma once

#include <functional>
#include <map>
#include <optional>

#include <QString>
#include <QVariantList>

#include "generated/intl/message_lookup.h"

namespace tolvex::intl {

// The catalogue's tables by locale name. Tables are only ever added; each is owned by its table
// file and lives for the process, so the registry holds plain pointers.
class MessageRegistry {
public:
    using TableFinder = std::function<const MessageLookup*(const QString&)>;

    bool contains(const QString& localeName) const;

    // Files the table that `find` gives for the canonical form of `localeName` under the name and
    // under that canonical form. Nothing happens when the name is filed already or `find` gives
    // no table.
    void addLocale(const QString& localeName, const TableFinder& find);

    // The table filed under the first of the name's candidates that has one, or none.
    const MessageLookup* tableFor(const QString& localeName);

    // The message of `key` in the table that serves `localeName`; none when no table serves it or
    // the table has no such message.
    std::optional<QString> find(const QString& key, const QVariantList& values,
                                const QString& localeName);
    // The same, with `defaultText` where `find` gives none.
    QString lookup(const QString& defaultText, const QString& key, const QVariantList& values,
                   const QString& localeName);

private:
    std::map<QString, const MessageLookup*> _tables;
    // Every getter asks in the same language, so the last answer is kept: the candidates are
    // searched once per change of language, not once per text.
    std::optional<QString> _lastLocale;
    const MessageLookup* _lastTable = nullptr;
};

}  // namespace tolvex::intl
