// Every record against the same three checks: a full reply in table order comes back byte for
// byte (so each field is read from, and written under, its own key in its own place), an empty
// reply writes every key as null or its fallback, and a value of the wrong type under any
// strict key fails the whole reader with that key named.
#include <functional>
#include <ostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "model/free_time.h"
#include "model/json_type_error.h"
#include "model/message_data.h"
#include "model/order_data.h"
#include "model/plan_data.h"
#include "model/update_model.h"
#include "model/user_data.h"
#include "model/user_session.h"
#include "model/vpn_node_list.h"
#include "model/web_token_data.h"

namespace tolvex {
namespace {

using RoundTrip = std::function<Json(const Json&)>;

// Wraps one record type's read-then-write in a function, so records of different types can share
// one table. Any JsonTypeError thrown by fromJson reaches the test that calls it.
template <typename R>
RoundTrip roundTrip() {
    return [](const Json& object) { return R::fromJson(object).toJson(); };
}

// One table row per record. "full" must already be in the record's own key order and number
// format, because the tests compare it byte for byte. A null "empty" means reading {} must throw
// instead, as it does for UserSession.
struct RecordCase {
    const char* name;
    RoundTrip readAndWrite;
    const char* full;
    const char* empty;  // what {} is written back as
    // Keys whose readers accept other JSON types, so replacing their value with a wrong type is
    // not expected to throw. The wrong-type test skips them.
    std::set<std::string> lenientKeys = {};
};

// Details worth noting: "type":"vless" in VpnNodeList must come back as a string, since VpnNode's
// type takes anything. PlanData's 9.0 must stay 9.0. Empty rows show which keys fall back to
// values instead of null, for example VpnNode's pingValue 10000 and UserData's lenient keys at 0
// or 0.0.
const RecordCase kRecords[] = {
    {"VpnNode",
     roundTrip<VpnNode>(),
     R"({"id":7,"name":"Tokyo 1","connAddress":"jp1.example.net","connPort":443,)"
     R"("connSni":"sni.example.net","middle_delay":3,"delay":40,"area":"JP","desc":"fast",)"
     R"("portrait":"p.png","level":1,"pingValue":120,"type":3})",
     R"({"id":null,"name":null,"connAddress":null,"connPort":null,"connSni":null,)"
     R"("middle_delay":null,"delay":null,"area":null,"desc":null,"portrait":null,"level":0,)"
     R"("pingValue":10000,"type":0})",
     // "type" takes anything without failing; its rules have their own test.
     {"type"}},
    {"VpnNodeList", roundTrip<VpnNodeList>(),
     R"({"list":[{"id":1,"name":"a","connAddress":null,"connPort":null,"connSni":null,)"
     R"("middle_delay":null,"delay":null,"area":"US","desc":null,"portrait":null,"level":0,)"
     R"("pingValue":10000,"type":"vless"}]})",
     R"({"list":null})"},
    {"UserData",
     roundTrip<UserData>(),
     R"({"token":"t0k","id":42,"eid":43,"userNumber":100200,"username":"ann","email":"a@b.c",)"
     R"("phone":"+1 555","displayName":"Ann","avatar":"a.png","havePassword":true,)"
     R"("role":"user","level":2,"vipType":"gold","expireTime":1741356300000,"status":1,)"
     R"("agentNum":5,"freeTime":86400000,"earn":1.5})",
     R"({"token":null,"id":null,"eid":null,"userNumber":null,"username":null,"email":null,)"
     R"("phone":null,"displayName":null,"avatar":null,"havePassword":null,"role":null,)"
     R"("level":0,"vipType":null,"expireTime":null,"status":null,"agentNum":0,"freeTime":0,)"
     R"("earn":0.0})",
     {"level", "agentNum", "freeTime", "earn"}},
    {"UserSession", roundTrip<UserSession>(),
     R"({"maxClient":3,"list":[{"userId":42,"token":"s1","createTime":1741356300000,)"
     R"("ttl":3600,"invalid":false,"role":"user","level":1,"expireTime":1741356400000,)"
     R"("device":{"eid":9,"appVersionName":"1.2.0","appVersionCode":120,"osType":"macos",)"
     R"("osVersion":"14","osName":"macOS","deviceName":"Ann's Mac","model":"Mac14,2",)"
     R"("brand":"Apple","language":"en_US","uuid":"U-1","simCode":"","deviceCountry":"US"}}]})",
     nullptr},
    {"UserSessionItem", roundTrip<UserSessionItem>(),
     R"({"userId":1,"token":"s","createTime":0,"ttl":1,"invalid":true,"role":"guest",)"
     R"("level":0,"expireTime":5,"device":{"eid":null,"appVersionName":null,)"
     R"("appVersionCode":null,"osType":null,"osVersion":null,"osName":null,"deviceName":null,)"
     R"("model":null,"brand":null,"language":null,"uuid":null,"simCode":null,)"
     R"("deviceCountry":null}})",
     R"({"userId":null,"token":null,"createTime":null,"ttl":null,"invalid":null,"role":null,)"
     R"("level":null,"expireTime":null,"device":null})"},
    {"SessionDevice", roundTrip<SessionDevice>(),
     R"({"eid":9,"appVersionName":"1.2.0","appVersionCode":120,"osType":"macos",)"
     R"("osVersion":"14","osName":"macOS","deviceName":"Mac","model":"Mac14,2",)"
     R"("brand":"Apple","language":"de_DE","uuid":"U-1","simCode":"262","deviceCountry":"DE"})",
     R"({"eid":null,"appVersionName":null,"appVersionCode":null,"osType":null,)"
     R"("osVersion":null,"osName":null,"deviceName":null,"model":null,"brand":null,)"
     R"("language":null,"uuid":null,"simCode":null,"deviceCountry":null})"},
    {"MessageData", roundTrip<MessageData>(),
     R"({"list":[{"id":1,"title":"Hi","content":"Welcome, \"friend\"","url":"https://x.y",)"
     R"("type":2,"createTime":1741356300000,"isRead":false}]})",
     R"({"list":null})"},
    {"MessageItem", roundTrip<MessageItem>(),
     R"({"id":1,"title":"Hi","content":"c","url":"u","type":2,"createTime":3,"isRead":true})",
     R"({"id":null,"title":null,"content":null,"url":null,"type":null,"createTime":null,)"
     R"("isRead":null})"},
    {"FreeTime", roundTrip<FreeTime>(), R"({"quantity":1,"time":3600000})",
     R"({"quantity":0,"time":0})"},
    {"UpdateModel", roundTrip<UpdateModel>(),
     R"({"newAppVersion":"1.3.0","newAppBuild":130,"updateTitle":"New","updateContent":"Fixes",)"
     R"("isForce":false,"hasNewVersion":true,"showDialog":true,"appId":"com.tolvex",)"
     R"("appUrl":"https://feed.example/appcast.xml"})",
     R"({"newAppVersion":null,"newAppBuild":null,"updateTitle":null,"updateContent":null,)"
     R"("isForce":null,"hasNewVersion":null,"showDialog":null,"appId":null,"appUrl":null})"},
    {"WebTokenData", roundTrip<WebTokenData>(),
     R"({"token":"w","recharge":"https://r.example","help":"https://h.example"})",
     R"({"token":null,"recharge":null,"help":null})"},
    {"PlanData", roundTrip<PlanData>(),
     R"({"list":[{"id":1,"sku":"m1","title":"Month","priceAccount":9.0,"unit":"USD",)"
     R"("duration":"30","price":"9.99","comment":"c","desc":"d","discount":"10%","status":1,)"
     R"("smallDesc":"s","nearCost":12,"level":1}]})",
     R"({"list":null})"},
    {"Plan", roundTrip<Plan>(),
     R"({"id":1,"sku":"m1","title":"Month","priceAccount":9.99,"unit":"USD","duration":"30",)"
     R"("price":"9.99","comment":"c","desc":"d","discount":"10%","status":1,"smallDesc":"s",)"
     R"("nearCost":12,"level":1})",
     R"({"id":null,"sku":null,"title":null,"priceAccount":null,"unit":null,"duration":null,)"
     R"("price":null,"comment":null,"desc":null,"discount":null,"status":null,)"
     R"("smallDesc":null,"nearCost":null,"level":null})"},
    {"OrderData", roundTrip<OrderData>(), R"({"orderId":99})", R"({"orderId":null})"},
};

// Lets gtest name a case by its record name in failure output instead of dumping the struct's
// bytes.
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordTest : public ::testing::TestWithParam<RecordCase> {};

// Parsing, reading, writing and dumping must reproduce the input exactly. A field read from the
// wrong key or written in the wrong place changes the text.
TEST_P(RecordTest, FullReplyIsWrittenBackByteForByte) {
    const RecordCase& c = GetParam();
    EXPECT_EQ(c.readAndWrite(Json::parse(c.full)).dump(), c.full);
}

TEST_P(RecordTest, EmptyReplyWritesEveryKeyInOrder) {
    const RecordCase& c = GetParam();
    // For a record that requires a key, reading {} must throw instead of writing a fallback.
    if (c.empty == nullptr) {
        EXPECT_THROW(c.readAndWrite(Json::object()), JsonTypeError);
    } else {
        EXPECT_EQ(c.readAndWrite(Json::object()).dump(), c.empty);
    }
}

// A value that no reading rule for the original's type accepts.
Json wrongTypeFor(const Json& value) {
    // For example, "connPort":443 becomes "1", "name":"Tokyo 1" becomes 1, and a nested object
    // such as "device" becomes false.
    if (value.is_string()) {
        return 1;
    }
    if (value.is_boolean() || value.is_number()) {
        return "1";
    }
    return false;
}

TEST_P(RecordTest, WrongTypeUnderAnyStrictKeyFailsTheWholeReader) {
    const RecordCase& c = GetParam();
    const Json full = Json::parse(c.full);
    // Only top-level keys of the full reply are broken, one at a time. The expected path is
    // therefore the bare key, such as "connPort" with no prefix.
    for (const auto& [key, original] : full.items()) {
        if (c.lenientKeys.contains(key)) {
            continue;
        }
        SCOPED_TRACE(key);
        Json broken = full;
        broken[key] = wrongTypeFor(original);
        try {
            c.readAndWrite(broken);
            ADD_FAILURE() << "read " << broken.dump();
        } catch (const JsonTypeError& e) {
            EXPECT_EQ(e.path(), key);
        }
    }
    EXPECT_THROW(c.readAndWrite(Json::array()), JsonTypeError);
    // Json("{}") is a JSON string holding braces, not an object, so this checks that a non-object
    // top-level value fails just as an array does.
    EXPECT_THROW(c.readAndWrite(Json("{}")), JsonTypeError);
}

TEST_P(RecordTest, UnknownKeysAreIgnored) {
    const RecordCase& c = GetParam();
    Json extended = Json::parse(c.full);
    // The added key must neither fail the read nor appear in the written output.
    extended["somethingNew"] = Json::array({1, "two"});
    EXPECT_EQ(c.readAndWrite(extended).dump(), c.full);
}

// The name generator uses each record's name in the test names, so names in kRecords must be
// unique and valid as gtest parameter names.
INSTANTIATE_TEST_SUITE_P(AllRecords, RecordTest, ::testing::ValuesIn(kRecords),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvex
