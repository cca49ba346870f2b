/*
 * Maps message-centre records to and from JSON through field tables that pair each JSON key with a
 * member. The shared record reader and writer both walk the same table, so `fromJson` and `toJson`
 * stay in step; the list reply nests its items under "list".
 */
#include "model/message_data.h"

#include "model/json_fields.h"

namespace tolvex {
namespace {

// Renaming a key here changes both what is read and what is written.
constexpr auto kMessageItemFields = std::tuple{
    json::field("id", &MessageItem::id),
    json::field("title", &MessageItem::title),
    json::field("content", &MessageItem::content),
    json::field("url", &MessageItem::url),
    json::field("type", &MessageItem::type),
    json::field("createTime", &MessageItem::createTime),
    json::field("isRead", &MessageItem::isRead),
};

constexpr auto kMessageListFields = std::tuple{json::field("list", &MessageData::list)};

}  // namespace

MessageItem MessageItem::fromJson(const Json& object) {
    return json::readRecord(object, kMessageItemFields);
}

Json MessageItem::toJson() const {
    return json::writeRecord(*this, kMessageItemFields);
}

MessageData MessageData::fromJson(const Json& object) {
    return json::readRecord(object, kMessageListFields);
}

Json MessageData::toJson() const {
    return json::writeRecord(*this, kMessageListFields);
}

}  // namespace tolvex
