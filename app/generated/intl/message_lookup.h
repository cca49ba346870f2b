#pragma once

#include <optional>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include "generated/intl/message_entry.h"

namespace tolvex::intl {

// One language's table: each key's message in that language, built once from the rows of the
// language's table file and never changed afterwards.
class MessageLookup {
public:
    MessageLookup(QString localeName, MessageEntries rows);

    // The bare language code the table is filed under ("en", "pt", ...).
    const QString& localeName() const { return _localeName; }
    // The keys in the order of the table's rows.
    const QStringList& keys() const { return _keys; }

    // The text of `key` given `values`; none when the table has no such key or the message takes
    // another number of values (a simple message takes none, the two-piece one two). Values go in
    // in their ordinary text form, unchanged.
    std::optional<QString> message(const QString& key, const QVariantList& values) const;

    // The table's one two-value message, first0DaysFreeThen1.
    QString m0(const QVariant& first, const QVariant& second) const;

private:
    struct Message {
        QString text;
        std::optional<QString> secondPiece;
    };

    QString _localeName;
    QStringList _keys;
    QHash<QString, Message> _messages;
};

}  // namespace tolvex::intl
