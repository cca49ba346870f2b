/*
 * Checks how VpnNode reads its overloaded type key and the start values of its fields, the Auto
 * Select node, and how VpnNodeList tells an absent list from an empty one. In the cases shown,
 * toJson writes the protocol name into type whenever one is known and does not write protocolType.
 * As a result, a round trip keeps the name but loses any type number stored beside it.
 */
#include "model/vpn_node_list.h"

#include <gtest/gtest.h>

#include "model/json_type_error.h"

namespace tolvex {
namespace {

// "type" holds a type number on older backends and a protocol name on newer ones.
TEST(VpnNodeTest, TypeKeyCarriesEitherTheTypeNumberOrTheProtocolName) {
    // writtenType is the dumped text of the type key after toJson: the protocol name when one is
    // known, otherwise the integer type.
    struct Case {
        const char* json;
        qint64 type;
        std::optional<QString> protocolType;
        const char* writtenType;
    };
    // An explicit protocolType outranks a name in type, and a null protocolType falls back to that
    // name. An empty protocolType still counts as set, so it is written as "". A type that is
    // neither a number nor non-empty text gives 0 and no protocol.
    const Case cases[] = {
        {R"({"type":3})", 3, std::nullopt, "3"},
        {R"({"type":2.9})", 2, std::nullopt, "2"},
        {R"({"type":"hysteria2"})", 0, QStringLiteral("hysteria2"), R"("hysteria2")"},
        {R"({"protocolType":"tuic","type":"hysteria2"})", 0, QStringLiteral("tuic"), R"("tuic")"},
        {R"({"protocolType":null,"type":"hysteria2"})", 0, QStringLiteral("hysteria2"),
         R"("hysteria2")"},
        {R"({"protocolType":"tuic","type":2})", 2, QStringLiteral("tuic"), R"("tuic")"},
        {R"({"protocolType":"","type":"vless"})", 0, QString(), R"("")"},
        {R"({"type":""})", 0, std::nullopt, "0"},
        {R"({"type":null})", 0, std::nullopt, "0"},
        {R"({"type":true})", 0, std::nullopt, "0"},
        {R"({"type":{"a":1}})", 0, std::nullopt, "0"},
        {R"({})", 0, std::nullopt, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const VpnNode node = VpnNode::fromJson(Json::parse(c.json));
        EXPECT_EQ(node.type, c.type);
        EXPECT_EQ(node.protocolType, c.protocolType);
        const Json written = node.toJson();
        EXPECT_EQ(written["type"].dump(), c.writtenType);
        EXPECT_FALSE(written.contains("protocolType"));
    }
}

TEST(VpnNodeTest, WrittenProtocolNameSurvivesButTheTypeNumberBesideItDoesNot) {
    // With both keys present, the written type is "tuic", so reading it back sees only a name and
    // sets the number to 0.
    const VpnNode node = VpnNode::fromJson(Json::parse(R"({"protocolType":"tuic","type":2})"));
    const VpnNode back = VpnNode::fromJson(node.toJson());
    EXPECT_EQ(back.protocolType, QStringLiteral("tuic"));
    EXPECT_EQ(back.type, 0);
}

TEST(VpnNodeTest, OnlyLevelLatencyAndTypeKeepTheirStartValues) {
    // A missing key and a null one behave alike: level and type start at 0 and pingValue at
    // kNotMeasured, while the other fields stay empty optionals.
    for (const char* json : {R"({})", R"({"level":null,"pingValue":null,"name":null})"}) {
        SCOPED_TRACE(json);
        const VpnNode node = VpnNode::fromJson(Json::parse(json));
        EXPECT_EQ(node.level, 0);
        EXPECT_EQ(node.pingValue, VpnNode::kNotMeasured);
        EXPECT_EQ(node.type, 0);
        EXPECT_EQ(node.id, std::nullopt);
        EXPECT_EQ(node.name, std::nullopt) << "no name, not an empty one";
        EXPECT_EQ(node.connAddress, std::nullopt);
        EXPECT_EQ(node.connPort, std::nullopt);
    }
    // A numeric id is truncated, so 12.9 gives 12. Unlike the lenient type handling above, text in
    // id, a number in protocolType and a type too large for an integer all throw JsonTypeError.
    EXPECT_EQ(VpnNode::fromJson(Json::parse(R"({"id":12.9})")).id, 12);
    EXPECT_THROW(VpnNode::fromJson(Json::parse(R"({"id":"12"})")), JsonTypeError);
    EXPECT_THROW(VpnNode::fromJson(Json::parse(R"({"protocolType":5})")), JsonTypeError);
    EXPECT_THROW(VpnNode::fromJson(Json::parse(R"({"type":1e300})")), JsonTypeError);
}

TEST(VpnNodeTest, AutoSelectNode) {
    const VpnNode node = VpnNode::autoSelect();
    // The expected dump fixes the key order toJson writes as well as every value of the Auto
    // Select node.
    EXPECT_EQ(node.toJson().dump(),
              R"({"id":-1,"name":"Auto Select","connAddress":"","connPort":0,"connSni":"",)"
              R"("middle_delay":0,"delay":0,"area":"auto","desc":"","portrait":"","level":0,)"
              R"("pingValue":10000,"type":0})");
    EXPECT_EQ(node.protocolType, std::nullopt);
    // Reading the written node back compares equal, so every field of Auto Select survives a round
    // trip.
    EXPECT_EQ(VpnNode::fromJson(node.toJson()), node);
}

TEST(VpnNodeListTest, ListIsNoneWhenAbsentOrNullAndEmptyWhenEmpty) {
    // An absent or null list gives no list at all, while an empty array gives an empty list that
    // toJson writes back as [].
    EXPECT_EQ(VpnNodeList::fromJson(Json::parse(R"({})")).list, std::nullopt);
    EXPECT_EQ(VpnNodeList::fromJson(Json::parse(R"({"list":null})")).list, std::nullopt);
    const auto empty = VpnNodeList::fromJson(Json::parse(R"({"list":[]})"));
    ASSERT_TRUE(empty.list);
    EXPECT_TRUE(empty.list->empty());
    EXPECT_EQ(empty.toJson().dump(), R"({"list":[]})");
}

}  // namespace
}  // namespace tolvex
