/*
 * Builds one language's table from its UTF-8 rows, keeping the keys in row order and each message
 * in a hash, then fills values between a message's pieces on lookup. A row with a second piece
 * becomes a two-value message; every other row takes no values.
 */
#include "generated/intl/message_lookup.h"

#include <utility>

namespace tolvex::intl {

MessageLookup::MessageLookup(QString localeName, MessageEntries rows)
    : _localeName(std::move(localeName)) {
    _keys.reserve(qsizetype(rows.size()));
    _messages.reserve(qsizetype(rows.size()));
    for (const MessageEntry& row : rows) {
        const QString key = QString::fromUtf8(row.key);
        _keys.append(key);
        Message message{QString::fromUtf8(row.text), std::nullopt};
        if (row.secondPiece != nullptr) {
            message.secondPiece = QString::fromUtf8(row.secondPiece);
        }
        // A key seen twice keeps the later row's message in the hash, but it stands twice in
        // _keys.
        _messages.insert(key, std::move(message));
    }
}

std::optional<QString> MessageLookup::message(const QString& key,
                                              const QVariantList& values) const {
    const auto found = _messages.constFind(key);
    if (found == _messages.cend()) {
        return std::nullopt;
    }
    if (!found->secondPiece) {
        if (!values.isEmpty()) {
            return std::nullopt;
        }
        return found->text;
    }
    if (values.size() != 2) {
        return std::nullopt;
    }
    // With the values 3 and 9 this gives text, "3", secondPiece and "9", joined with nothing
    // between them.
    return found->text + values[0].toString() + *found->secondPiece + values[1].toString();
}

QString MessageLookup::m0(const QVariant& first, const QVariant& second) const {
    return message(QStringLiteral("first0DaysFreeThen1"), {first, second}).value_or(QString());
}

}  // namespace tolvex::intl
