#include "utils/ip_util/ip_utils.h"

#include <deque>
#include <list>

#include <QHttpServer>
#include <QHttpServerResponder>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "common/app_logger.h"
#include "common/clash_const.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using test::runTask;

// A geolocation service on 127.0.0.1 that serves its one path. Each request takes the next
// scripted answer; the last one repeats.
class StandInService {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool hang = false;  // keep the request open without answering
    };

    explicit StandInService(const QString& path) {
        _server.route(path, [this](const QHttpServerRequest&, QHttpServerResponder&& responder) {
            ++_requests;
            const Answer answer = _answers.size() > 1 ? takeFront() : _answers.front();
            if (answer.hang) {
                _held.push_back(std::move(responder));
                return;
            }
            responder.write(answer.body, "application/json",
                            static_cast<QHttpServerResponder::StatusCode>(answer.status));
        });
        _port = _server.listen(QHostAddress::LocalHost, 0);
        EXPECT_NE(_port, 0);
    }

    void script(std::deque<Answer> answers) { _answers = std::move(answers); }
    int requests() const { return _requests; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_port)); }

private:
    Answer takeFront() {
        Answer answer = _answers.front();
        _answers.pop_front();
        return answer;
    }

    QHttpServer _server;
    quint16 _port = 0;
    std::deque<Answer> _answers{{404, {}, false}};
    std::list<QHttpServerResponder> _held;
    int _requests = 0;
};

StandInService::Answer ok(const char* json) {
    return {200, QByteArray(json), false};
}
const StandInService::Answer kHang{200, {}, true};

QUrl unreachable() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
}

class IpUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        _home.useAsRuntimeDir();
        ASSERT_TRUE(AppLogger::init());
        IpUtils::setServiceUrlsForTesting({_first.url(), _second.url(), _third.url()});
        // Generous, so that a loaded machine never turns an answer into a time-out.
        IpUtils::setTimeoutForTesting(std::chrono::seconds(30));
    }
    void TearDown() override {
        AppLogger::closeForTesting();
        ClashCoreConst::resetForTesting();
    }

    IpModel lookUp() { return runTask(IpUtils::instance().getIpInfo()); }

    QStringList warnings() const {
        const QString log = QString::fromUtf8(
            test::readFile(ClashCoreConst::logPath() + QStringLiteral("/app.log")));
        QStringList lines;
        for (const QString& line : log.split(u'\n')) {
            const qsizetype at = line.indexOf(QStringLiteral("] WARN "));
            if (at >= 0) {
                lines << line.mid(at + 7);
            }
        }
        return lines;
    }

    test::TempHome _home;
    StandInService _first{QStringLiteral("/json/")};
    StandInService _second{QStringLiteral("/v1/ip/geo.json")};
    StandInService _third{QStringLiteral("/json")};
};

constexpr const char* kFirstAnswer = R"({"ip": "203.0.113.7", "region": "Berlin",
    "org": "Example Net", "country": "DE", "country_name": "Germany", "country_code": "DE",
    "city": "Berlin", "latitude": 52.52, "longitude": 13.405})";

TEST_F(IpUtilsTest, FirstServiceThatGivesAnAddressWinsAndNothingElseIsAsked) {
    _first.script({ok(kFirstAnswer)});

    const IpModel model = lookUp();

    const IpModel expected{QStringLiteral("203.0.113.7"),
                           QStringLiteral("Berlin"),
                           QStringLiteral("Example Net"),
                           QStringLiteral("DE"),
                           QStringLiteral("DE"),
                           QStringLiteral("Berlin"),
                           52.52,
                           13.405};
    EXPECT_EQ(model, expected);
    EXPECT_EQ(_first.requests(), 1);
    EXPECT_EQ(_second.requests() + _third.requests(), 0);
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(IpUtilsTest, EachFailureOfTheFirstServiceFallsThroughToItsSecondAsking) {
    struct Case {
        const char* what;
        StandInService::Answer failure;
        const char* warning;  // what the warning line starts with, nullptr: none
    };
    const Case cases[] = {
        {"server error", {500, "{}", false}, "ip lookup ipify failed: "},
        {"not found", {404, "{}", false}, "ip lookup ipify failed: "},
        {"created, not 200", {201, kFirstAnswer, false}, nullptr},
        {"not JSON", ok("<html>"), "ip lookup ipify failed: "},
        {"a JSON list", ok("[]"), "ip lookup ipify failed: "},
        {"wrong type", ok(R"({"ip": 203})"), "ip lookup ipify failed: wrong JSON type at \"ip\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInService first(QStringLiteral("/json/"));
        first.script({c.failure, ok(kFirstAnswer)});
        IpUtils::setServiceUrlsForTesting({first.url(), _second.url(), _third.url()});
        const int warningsBefore = warnings().size();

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
    IpUtils::setTimeoutForTesting(std::chrono::milliseconds(300));
    _first.script({kHang});
    _second.script({ok(R"({"ip": "198.51.100.4", "organization_name": "Geo Net",
        "organization": "AS64500 Geo Net", "country": "Norway", "country_code": "NO",
        "latitude": "not a number", "longitude": "10.75"})")});

    const IpModel model = lookUp();

    const IpModel expected{QStringLiteral("198.51.100.4"),
                           QString(),
                           QStringLiteral("Geo Net"),
                           QStringLiteral("Norway"),
                           QStringLiteral("NO"),
                           QString(),
                           0,
                           10.75};
    EXPECT_EQ(model, expected);
    EXPECT_EQ(_first.requests(), 2);
    EXPECT_EQ(_third.requests(), 0);
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings().front().startsWith(QStringLiteral("ip lookup ipify failed: no answer")));
}

TEST_F(IpUtilsTest, AnAnswerWithoutAnAddressEndsTheLookup) {
    _first.script({ok(R"({"city": "Oslo", "latitude": 59.9})")});

    const IpModel model = lookUp();

    const IpModel expected{std::nullopt, std::nullopt,           std::nullopt, std::nullopt,
                           std::nullopt, QStringLiteral("Oslo"), 59.9,         0};
    EXPECT_EQ(model, expected);
    EXPECT_EQ(_first.requests(), 1);
    EXPECT_EQ(_second.requests() + _third.requests(), 0);
}

TEST_F(IpUtilsTest, AnEmptyAddressGoesOnAndTheNextAnswerReplacesAllEightFields) {
    _first.script({ok(R"({"ip": "", "city": "Oslo", "org": "First", "latitude": 59.9})")});
    IpUtils::setServiceUrlsForTesting({_first.url(), unreachable(), _third.url()});
    _third.script({ok(R"({"status": "success", "query": "192.0.2.44", "regionName": "Ontario",
        "isp": "Third Net", "country": "Canada", "countryCode": "CA", "lat": 43.65})")});

    const IpModel model = lookUp();

    const IpModel expected{QStringLiteral("192.0.2.44"),
                           QStringLiteral("Ontario"),
                           QStringLiteral("Third Net"),
                           QStringLiteral("Canada"),
                           QStringLiteral("CA"),
                           std::nullopt,
                           43.65,
                           0};
    EXPECT_EQ(model, expected);
    EXPECT_EQ(_first.requests(), 2);
    EXPECT_TRUE(warnings().isEmpty());
}

}  // namespace
}  // namespace tolvex
