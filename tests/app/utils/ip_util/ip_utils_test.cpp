#include "utils/ip_util/ip_utils.h"

#include <gtest/gtest.h>

#include "stand_in_backend/stand_in_backend.h"
#include "support/free_port.h"
#include "support/qt_printers.h"
#include "support/single_backend_test_base.h"

namespace tolvex {
namespace {

using test::runTask;

using test::ScriptedReply;
using test::StandInBackend;

// A geolocation service on 127.0.0.1 that serves its one path; each request takes the next
// scripted reply, the last one repeats.
class StandInService {
public:
    // The port is bound on construction, so url() is usable as soon as the object exists.
    explicit StandInService(QByteArray path) : _path(std::move(path)) {
        EXPECT_TRUE(_server.listen());
    }

    void script(QList<ScriptedReply> replies) { _server.route(_path, std::move(replies)); }
    // Only requests to this service's own path are counted.
    qsizetype requests() const { return _server.requestsTo(_path).size(); }
    QUrl url() const { return QUrl(_server.origin()); }

private:
    QByteArray _path;
    StandInBackend _server;
};

// Scripts parsed JSON with the default status of ScriptedReply::json.
ScriptedReply ok(const char* json) {
    return ScriptedReply::json(Json::parse(json));
}

// A model with all eight fields given; a nullptr text is absent.
IpModel located(const char* ip, const char* region, const char* isp, const char* country,
                const char* countryCode, const char* city, double latitude, double longitude) {
    // nullptr becomes an absent optional, so located(nullptr, ...) and located("", ...) are
    // different models, and the tests rely on that difference.
    const auto text = [](const char* value) -> std::optional<QString> {
        return value ? std::optional(QString::fromUtf8(value)) : std::nullopt;
    };
    return {text(ip),          text(region), text(isp), text(country),
            text(countryCode), text(city),   latitude,  longitude};
}

class IpUtilsTest : public test::SingleBackendTestBase {
protected:
    void SetUp() override {
        SingleBackendTestBase::SetUp();
        // The base class sets up the backend first; the three services are then installed in the
        // order the lookup asks them.
        IpUtils::setServiceUrlsForTesting({_first.url(), _second.url(), _third.url()});
        // Generous, so that a loaded machine never turns an answer into a time-out.
        IpUtils::setTimeoutForTesting(std::chrono::seconds(30));
    }

    // Every public service refuses the connection, so the lookup goes on to the backend.
    void refuseEveryPublicService() {
        // All three slots take the refused origin, so each one fails at once without a reply.
        IpUtils::setServiceUrlsForTesting({QUrl(test::refusedOrigin()), QUrl(test::refusedOrigin()),
                                           QUrl(test::refusedOrigin())});
    }
    // The number of requests that reached the backend's geoIp route.
    qsizetype backendRequests() const { return _backend.requestsTo("/v1/geoIp").size(); }

    IpModel lookUp() { return runTask(IpUtils::instance().getIpInfo()); }
    // Only log lines carrying the "WARN " prefix.
    QStringList warnings() const { return logLines(QStringLiteral("WARN ")); }

    StandInService _first{"/json/"};
    StandInService _second{"/v1/ip/geo.json"};
    StandInService _third{"/json"};
};

// A default IpModel is what a lookup returns when no source supplied any data.
const IpModel kStartValues;

// An answer in the first service's layout: "org" becomes the provider, and the model's country is
// "country", not "country_name".
constexpr const char* kFirstAnswer = R"({"ip": "203.0.113.7", "region": "Berlin",
    "org": "Example Net", "country": "DE", "country_name": "Germany", "country_code": "DE",
    "city": "Berlin", "latitude": 52.52, "longitude": 13.405})";

TEST_F(IpUtilsTest, FirstServiceThatGivesAnAddressWinsAndNothingElseIsAsked) {
    _first.script({ok(kFirstAnswer)});

    const IpModel model = lookUp();

    EXPECT_EQ(model,
              located("203.0.113.7", "Berlin", "Example Net", "DE", "DE", "Berlin", 52.52, 13.405));
    EXPECT_EQ(_first.requests(), 1);
    // A good first answer must leave the other two services and the backend unasked.
    EXPECT_EQ(_second.requests() + _third.requests() + backendRequests(), 0);
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(IpUtilsTest, EachFailureOfTheFirstServiceFallsThroughToItsSecondAsking) {
    struct Case {
        const char* what;
        ScriptedReply failure;
        const char* warning;  // what the warning line starts with, nullptr: none
    };
    // Each failure is followed by a good answer from the same service, so the second request
    // succeeds and the later services stay unasked. The failures include a bad status, a body that
    // is not a JSON object, or a field the lookup refuses. Refused fields are one that is too
    // long, one with a line break, a three-letter country code, an address with extra text, or a
    // latitude beyond 90. A 201 is asked again without writing any warning.
    const Case cases[] = {
        {"server error", ScriptedReply::json(Json::object(), 500), "WARN ip lookup ipify failed: "},
        {"not found", ScriptedReply::json(Json::object(), 404), "WARN ip lookup ipify failed: "},
        {"created, not 200", ScriptedReply::json(Json::parse(kFirstAnswer), 201), nullptr},
        {"not JSON", ScriptedReply::text("<html>", 200, "text/html"),
         "WARN ip lookup ipify failed: "},
        {"broken JSON", ScriptedReply::text("{\"ip\":", 200, "application/json"),
         "WARN ip lookup ipify failed: "},
        {"a JSON list", ok("[]"), "WARN ip lookup ipify failed: "},
        {"wrong type", ok(R"({"ip": 203})"),
         "WARN ip lookup ipify failed: wrong JSON type at \"ip\""},
        // Every field goes into the device header of each backend request.
        {"a 64 KiB city",
         ScriptedReply::json(Json{{"ip", "203.0.113.7"}, {"city", std::string(64 * 1024, 'c')}}),
         "WARN ip lookup ipify failed: "},
        {"a 1 KiB city",
         ScriptedReply::json(Json{{"ip", "203.0.113.7"}, {"city", std::string(1024, 'c')}}),
         "WARN ip lookup ipify failed: the answer of http://127.0.0.1:"},
        {"a city on two lines", ok(R"({"ip": "203.0.113.7", "city": "Berlin\r\nX-Forged: 1"})"),
         "WARN ip lookup ipify failed: the answer of "},
        {"a region of 129 letters",
         ScriptedReply::json(Json{{"ip", "203.0.113.7"}, {"region", std::string(129, 'r')}}),
         "WARN ip lookup ipify failed: the answer of "},
        {"a long provider",
         ScriptedReply::json(Json{{"ip", "203.0.113.7"}, {"org", std::string(129, 'o')}}),
         "WARN ip lookup ipify failed: the answer of "},
        {"a long country",
         ScriptedReply::json(Json{{"ip", "203.0.113.7"}, {"country", std::string(129, 'c')}}),
         "WARN ip lookup ipify failed: the answer of "},
        {"a three-letter country code", ok(R"({"ip": "203.0.113.7", "country_code": "DEU"})"),
         "WARN ip lookup ipify failed: the answer of "},
        {"no IP address", ok(R"({"ip": "203.0.113.7; rm"})"),
         "WARN ip lookup ipify failed: the answer of "},
        {"off the globe", ok(R"({"ip": "203.0.113.7", "latitude": 91})"),
         "WARN ip lookup ipify failed: the answer of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh service per case starts with zero requests and its own script; _first stays
        // unused here.
        StandInService first("/json/");
        first.script({c.failure, ok(kFirstAnswer)});
        IpUtils::setServiceUrlsForTesting({first.url(), _second.url(), _third.url()});
        // The log is not cleared between cases, so only the lines this case adds are checked.
        const qsizetype warningsBefore = warnings().size();

        EXPECT_EQ(lookUp().ip, QStringLiteral("203.0.113.7"));

        EXPECT_EQ(first.requests(), 2);
        EXPECT_EQ(_second.requests() + _third.requests(), 0);
        const QStringList added = warnings().mid(warningsBefore);
        if (c.warning) {
            ASSERT_EQ(added.size(), 1);
            EXPECT_TRUE(added.front().startsWith(QString::fromUtf8(c.warning)))
                << added.front().toStdString();
        } else {
            EXPECT_TRUE(added.isEmpty());
        }
    }
}

TEST_F(IpUtilsTest, FirstServiceTimingOutTwiceFallsThroughToTheSecond) {
    // A short bound keeps two hung requests to about 600 ms.
    IpUtils::setTimeoutForTesting(std::chrono::milliseconds(300));
    _first.script({ScriptedReply::hang()});
    // The second service's layout: "organization_name" becomes the provider. A latitude that is
    // not a number reads as 0, while a longitude given as text reads as 10.75. Region and city
    // come back empty rather than absent.
    _second.script({ok(R"({"ip": "198.51.100.4", "organization_name": "Geo Net",
        "organization": "AS64500 Geo Net", "country": "Norway", "country_code": "NO",
        "latitude": "not a number", "longitude": "10.75"})")});

    const IpModel model = lookUp();

    EXPECT_EQ(model, located("198.51.100.4", "", "Geo Net", "Norway", "NO", "", 0, 10.75));
    // Both time-outs of the first service produce a single warning line.
    EXPECT_EQ(_first.requests(), 2);
    EXPECT_EQ(_third.requests(), 0);
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings().front().startsWith(
        QStringLiteral("WARN ip lookup ipify failed: receive time-out on GET http://127.0.0.1:")))
        << warnings().front().toStdString();
}

TEST_F(IpUtilsTest, AnAnswerWithoutAnAddressEndsTheLookup) {
    // An answer without "ip" is not a failure: it becomes the model as it is, and longitude
    // defaults to 0.
    _first.script({ok(R"({"city": "Oslo", "latitude": 59.9})")});

    const IpModel model = lookUp();

    EXPECT_EQ(model, located(nullptr, nullptr, nullptr, nullptr, nullptr, "Oslo", 59.9, 0));
    EXPECT_EQ(_first.requests(), 1);
    EXPECT_EQ(_second.requests() + _third.requests() + backendRequests(), 0);
}

TEST_F(IpUtilsTest, AnEmptyAddressGoesOnAndTheNextAnswerReplacesAllEightFields) {
    // An empty address moves the lookup on, but it is treated as a failure that earns the first
    // service a second asking, with no warning.
    _first.script({ok(R"({"ip": "", "city": "Oslo", "org": "First", "latitude": 59.9})")});
    // The refused second slot hands the lookup to the third service.
    IpUtils::setServiceUrlsForTesting({_first.url(), QUrl(test::refusedOrigin()), _third.url()});
    // The third service's layout: "query" is the address, "regionName" the region and "lat" the
    // latitude. Its answer replaces every field, so the first answer's city does not survive.
    _third.script({ok(R"({"status": "success", "query": "192.0.2.44", "regionName": "Ontario",
        "isp": "Third Net", "country": "Canada", "countryCode": "CA", "lat": 43.65})")});

    const IpModel model = lookUp();

    EXPECT_EQ(model,
              located("192.0.2.44", "Ontario", "Third Net", "Canada", "CA", nullptr, 43.65, 0));
    EXPECT_EQ(_first.requests(), 2);
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(IpUtilsTest, TheBackendIsAskedLastWhenNoPublicServiceGivesAnAddress) {
    // Each public service fails in a different way: a 503, an empty address and a 429 with plain
    // text.
    _first.script({ScriptedReply::json(Json::object(), 503)});
    _second.script({ok(R"({"ip": ""})")});
    _third.script({ScriptedReply::text("busy", 429)});
    _backend.route("/v1/geoIp", {ok(R"({"code": 0, "msg": "ok", "data": {"ip": "203.0.113.9",
        "country": "Japan", "countryCode": "JP", "region": "Tokyo", "city": "Chiyoda",
        "isp": "Backend Net", "lat": 35.69, "lon": 139.75}})")});

    const IpModel model = lookUp();

    EXPECT_EQ(model, located("203.0.113.9", "Tokyo", "Backend Net", "Japan", "JP", "Chiyoda", 35.69,
                             139.75));
    EXPECT_EQ(_first.requests(), 2);
    // Only the first service is asked twice; the second and third are asked once each.
    EXPECT_EQ(_second.requests(), 1);
    EXPECT_EQ(_third.requests(), 1);
    EXPECT_EQ(backendRequests(), 1);
    // Only the first service's failure writes a warning line.
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings().front().startsWith(QStringLiteral("WARN ip lookup ipify failed: ")));
}

TEST_F(IpUtilsTest, WhatTheBackendAnswersDecidesTheModelAndTheWarning) {
    // A model with every text absent and both coordinates 0.
    const IpModel noTexts = located(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    struct Case {
        const char* what;
        ScriptedReply reply;
        IpModel expected;
        bool warns;  // "ip lookup geoIp failed: ..."
    };
    // Code 0 takes the data object, and missing data gives noTexts. Another code, no code or a 201
    // leaves the start values without a backend warning. An error status, a wrong shape, a code of
    // the wrong type or a dropped connection leaves the start values and adds a geoIp warning.
    const Case cases[] = {
        {"success without data", ok(R"({"code": 0})"), noTexts, false},
        {"data without coordinates", ok(R"({"code": 0, "data": {"ip": "192.0.2.1"}})"),
         located("192.0.2.1", nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), false},
        {"another code", ok(R"({"code": 1, "msg": "no", "data": {"ip": "192.0.2.1"}})"),
         kStartValues, false},
        {"no code", ok(R"({"data": {"ip": "192.0.2.1"}})"), kStartValues, false},
        {"created, not 200",
         ScriptedReply::json(Json::parse(R"({"code": 0, "data": {"ip": "192.0.2.1"}})"), 201),
         kStartValues, false},
        {"not found", ScriptedReply::json(Json::object(), 404), kStartValues, true},
        {"server error after the retries", ScriptedReply::json(Json::object(), 500), kStartValues,
         true},
        {"a JSON list", ok("[]"), kStartValues, true},
        {"a code of the wrong type", ok(R"({"code": "0"})"), kStartValues, true},
        {"no answer at all", ScriptedReply::closeMidReply(), kStartValues, true},
    };
    refuseEveryPublicService();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replaces the route's script and clears the log, so the count of warning lines
        // is exact.
        _backend.route("/v1/geoIp", {c.reply});
        clearLog();

        EXPECT_EQ(lookUp(), c.expected);

        const QStringList lines = warnings();
        // The first line always comes from the first service, since every public service is
        // refused.
        ASSERT_EQ(lines.size(), c.warns ? 2 : 1);
        EXPECT_TRUE(lines.front().startsWith(QStringLiteral("WARN ip lookup ipify failed: ")));
        if (c.warns) {
            EXPECT_TRUE(lines.back().startsWith(QStringLiteral("WARN ip lookup geoIp failed: ")))
                << lines.back().toStdString();
        }
    }
}

}  // namespace
}  // namespace tolvex
