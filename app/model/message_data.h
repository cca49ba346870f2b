#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "common/json.h"

namespace tolvex {

// One message of the message centre.
struct MessageItem {
    std::optional<qint64> id;
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<QString> url;
    std::optional<qint64> type;
    // Milliseconds since the Unix epoch.
    std::optional<qint64> createTime;
    // Set by the app from the read message ids it keeps.
    std::optional<bool> isRead;

    static MessageItem fromJson(const Json& object);
    Json toJson() const;

    bool operator==(const MessageItem&) const = default;
};

// The message-list reply.
struct MessageData {
    std::optional<std::vector<MessageItem>> list;

    static MessageData fromJson(const Json& object);
    Json toJson() const;

    bool operator==(const MessageData&) const = default;
};

}  // namespace tolvex
