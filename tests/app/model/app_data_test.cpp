/*
 * Pins the stored form of AppData. A new record must be written as one exact JSON text, with every
 * key in a fixed order, and must read back as an equal record. Missing or null keys must take
 * fallbacks, and the reader's conversions and type errors are checked. JsonTypeError must name the
 * failing value by a path that uses dots for nested keys and brackets for list indexes. Keys from
 * earlier versions are read only as a fallback and never written. UserDevice is checked on its own
 * for reader fallbacks and its compact text form.
 */
#include "model/app_data.h"

#include <gtest/gtest.h>

#include "model/json_type_error.h"

namespace tolvex {
namespace {

// The stored text of a first run: the form that every later version has to read back.
constexpr const char* kNewRecordText =
    R"({"token":"","userData":{"token":null,"id":null,"eid":null,"userNumber":null,)"
    R"("username":null,"email":null,"phone":null,"displayName":null,"avatar":null,)"
    R"("havePassword":null,"role":null,"level":0,"vipType":null,"expireTime":null,)"
    R"("status":null,"agentNum":0,"freeTime":0,"earn":0.0},)"
    R"("userDevice":{"model":"","osVersion":null,"language":null,"deviceCountryCode":null,)"
    R"("brand":null,"osType":null,"appVersionName":null,"appVersionCode":null,"osName":null,)"
    R"("ipAddress":null,"isp":null,"countryCode":null,"country":null,"region":null,)"
    R"("city":null,"deviceName":null,"deviceCountry":null,"uuid":null,"packageName":null,)"
    R"("flavor":null,"lat":0.0,"lon":0.0},)"
    R"("userSession":{"maxClient":null,"list":[]},"currentLocale":"","proxyPort":"20080",)"
    R"("autoConnect":false,"startUp":false,"background":false,"installDay":"",)"
    R"("selectNode":{"id":-1,"name":"Auto Select","connAddress":"","connPort":0,)"
    R"("connSni":"","middle_delay":0,"delay":0,"area":"auto","desc":"","portrait":"",)"
    R"("level":0,"pingValue":10000,"type":0},)"
    R"("nodeList":[],"readMsgIds":[],"protocol":{"type":0,"title":"Auto"},"bypasserType":0,)"
    R"("bypassAppList":[],"bypassSiteList":[],"bypassSubList":[],"routeAppList":[],)"
    R"("routeSiteList":[],"routeSubList":[]})";

TEST(AppDataTest, NewRecordIsWrittenWithEveryKeyInOrder) {
    // The comparison is byte for byte, so any change to key order, number format (0.0 against 0)
    // or a default value breaks it. The second check reads the text back and expects a record
    // equal to a new one.
    EXPECT_EQ(AppData().toJson().dump(), kNewRecordText);
    EXPECT_EQ(AppData::fromJson(Json::parse(kNewRecordText)), AppData());
}

TEST(AppDataTest, AbsentOrNullValuesTakeTheirFallbacks) {
    // An empty object and one with explicit nulls must both produce the same record.
    for (const char* json : {
             R"({})",
             R"({"userData":null,"userDevice":null,"userSession":null,"currentLocale":null,)"
             R"("proxyPort":null,"autoConnect":null,"installDay":null,"selectNode":null,)"
             R"("nodeList":null,"readMsgIds":null,"bypasserType":null,"routeSubList":null})",
         }) {
        SCOPED_TRACE(json);
        const AppData read = AppData::fromJson(Json::parse(json));
        AppData expected;
        // A read record without these has none, where a new one has a value.
        expected.token.reset();
        expected.protocol.reset();
        EXPECT_EQ(read, expected);
    }
}

TEST(AppDataTest, ValuesAreReadByTheirRules) {
    // Expected conversions: null in readMsgIds reads as 0, and reals are cut toward zero (7.9
    // becomes 7). A real 1.0 for bypasserType reads as 1. The protocol array is kept as raw JSON.
    // The userData level given as the text "2" reads as 2.
    const AppData data = AppData::fromJson(Json::parse(
        R"({"readMsgIds":[3,null,5.0,7.9],"bypasserType":1.0,"protocol":[1,"x"],)"
        R"("proxyPort":"7890","userData":{"level":"2"},"routeSiteList":["a.com","b.org"]})"));
    EXPECT_EQ(data.readMsgIds, (std::vector<qint64>{3, 0, 5, 7}));
    EXPECT_EQ(data.bypasserType, 1);
    EXPECT_EQ(data.protocol, Json::parse(R"([1,"x"])")) << "taken unchanged";
    EXPECT_EQ(data.proxyPort, QStringLiteral("7890"));
    EXPECT_EQ(data.userData.level, 2);
    EXPECT_EQ(data.routeSiteList,
              (std::vector<QString>{QStringLiteral("a.com"), QStringLiteral("b.org")}));
}

TEST(AppDataTest, WrongTypesFailTheLoadNamingTheValue) {
    struct Case {
        const char* json;
        const char* path;
    };
    // Each case carries one wrong type. The path names the value exactly, as in readMsgIds[0] for
    // a list element or userDevice.lat for a nested key. The userSession case fails on the absent
    // "list", which UserSession requires. The legacy key selectLine is type-checked too and named
    // as written.
    const Case cases[] = {
        {R"({"readMsgIds":["3"]})", "readMsgIds[0]"},
        {R"({"readMsgIds":{}})", "readMsgIds"},
        {R"({"proxyPort":7890})", "proxyPort"},
        {R"({"token":0})", "token"},
        {R"({"autoConnect":"true"})", "autoConnect"},
        {R"({"bypassSiteList":["a.com",1]})", "bypassSiteList[1]"},
        {R"({"userSession":{}})", "userSession.list"},
        {R"({"nodeList":[{"id":"1"}]})", "nodeList[0].id"},
        {R"({"selectLine":{"connPort":"443"}})", "selectLine.connPort"},
        {R"({"userDevice":{"lat":"0"}})", "userDevice.lat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            AppData::fromJson(Json::parse(c.json));
            // ADD_FAILURE is used so the loop goes on to the remaining cases.
            ADD_FAILURE() << "expected a type error";
        } catch (const JsonTypeError& e) {
            EXPECT_EQ(e.path(), c.path);
        }
    }
}

// Earlier versions named the selected node and the list "selectLine" and "lineList".
TEST(AppDataTest, LegacyNodeKeysAreReadWhenTheCurrentOnesHoldNothingAndNeverWritten) {
    struct Case {
        const char* json;
        std::optional<qint64> selected;
        std::size_t listSize;
    };
    // A legacy key is used only when its current key is absent or null. Any value under the
    // current key wins, even an empty list: in the third case, "nodeList":[] beats a one-entry
    // lineList, giving 0 entries. With neither key present, the selection falls back to the
    // auto-select id.
    const Case cases[] = {
        {R"({"selectLine":{"id":5},"lineList":[{"id":5},{"id":6}]})", 5, 2},
        {R"({"selectNode":null,"selectLine":{"id":5},"nodeList":null,"lineList":[{}]})", 5, 1},
        {R"({"selectNode":{"id":9},"selectLine":{"id":5},"nodeList":[],"lineList":[{}]})", 9, 0},
        {R"({"selectLine":null,"lineList":null})", VpnNode::kAutoSelectId, 0},
        {R"({})", VpnNode::kAutoSelectId, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const AppData data = AppData::fromJson(Json::parse(c.json));
        EXPECT_EQ(data.selectNode.id, c.selected);
        EXPECT_EQ(data.nodeList.size(), c.listSize);
        // Writing must use only the current key names, even when the values came from legacy keys.
        const Json written = data.toJson();
        EXPECT_FALSE(written.contains("selectLine"));
        EXPECT_FALSE(written.contains("lineList"));
    }
}

TEST(UserDeviceTest, ReaderFallbacksAndCompactText) {
    const UserDevice read = UserDevice::fromJson(Json::parse(R"({"lat":null,"uuid":"U-1"})"));
    EXPECT_EQ(read.model, std::nullopt) << "absent model reads as none, not as the empty text";
    EXPECT_EQ(read.lat, 0.0);
    EXPECT_EQ(read.uuid, QStringLiteral("U-1"));

    UserDevice device;
    device.model = QStringLiteral("Mac14,2");
    device.deviceName = QStringLiteral("Ann's \"Mac\" – Zürich");
    device.appVersionCode = 120;
    device.lat = 47.0;
    device.lon = 8.54;
    const QString text = device.toJsonText();
    // The text is compact, with no spaces. It starts at model and ends at flavor, lat, lon, and
    // reals keep their ".0" (47.0).
    EXPECT_TRUE(text.startsWith(QStringLiteral(R"({"model":"Mac14,2","osVersion":null,)")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(R"("flavor":null,"lat":47.0,"lon":8.54})")));
    EXPECT_TRUE(text.contains(QStringLiteral(R"("deviceName":"Ann's \"Mac\" – Zürich")")));
    EXPECT_EQ(UserDevice::fromJson(Json::parse(text.toStdString())), device);
}

}  // namespace
}  // namespace tolvex
