/*
 * Checks ApiEndpointResolver, which races health probes across a fixed list of candidates and
 * adopts the first healthy answer. The winner is saved under api_endpoint_last_good, announced to
 * listeners and logged as a switch. The fixture swaps in four candidates, a clock the test moves,
 * and FakeProbes, whose pending answers the test completes in any order; finish then runs the
 * race's task to its end. Tests cover start-up restore from the cache, sharing of a race in
 * flight, throttling by time since the last race, failure logging, the probe-body rule and real
 * HTTP probes.
 */
#include "services/api_endpoint_resolver.h"

#include <map>

#include <gtest/gtest.h>

#include "common/preferences_store.h"
#include "common/shared_result.h"
#include "stand_in_backend/stand_in_backend.h"
#include "support/backend_test_base.h"
#include "support/qt_printers.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;
using test::ScriptedReply;

const QString kA = QStringLiteral("https://a.example");
const QString kB = QStringLiteral("https://b.example");
const QString kC = QStringLiteral("https://c.example");
const QString kD = QStringLiteral("https://d.example");

// Probes that the test answers one by one.
class FakeProbes {
public:
    // Each probe records its URL and timeout, parks a SharedResult under that URL and returns a
    // wait on it. The probe stays pending until answer, answerAll or fail completes it.
    ApiEndpointResolver::Prober prober() {
        return [this](QString url, std::chrono::milliseconds timeout) {
            calls.emplace_back(url, timeout);
            SharedResult<bool> answer;
            _pending[url] = answer;
            return answer.wait();
        };
    }
    // std::map::at throws for a URL that was never probed, so answering a candidate the race
    // skipped fails the test loudly.
    void answer(const QString& url, bool healthy) { _pending.at(url).complete(healthy); }
    // Walks the pending probes in sorted URL order, not in the order they started.
    void answerAll(bool healthy) {
        for (auto& [url, answer] : _pending) {
            answer.complete(healthy);
        }
    }
    void fail(const QString& url, const char* error) {
        _pending.at(url).fail(std::make_exception_ptr(std::runtime_error(error)));
    }
    QStringList probed() const {
        QStringList urls;
        for (const auto& [url, timeout] : calls) {
            urls.append(url);
        }
        return urls;
    }

    // Every probe in start order, with its timeout; tests clear it between races so they count
    // only the new probes.
    std::vector<std::pair<QString, std::chrono::milliseconds>> calls;

private:
    // Keyed by URL, so a later probe of the same URL replaces the earlier pending result.
    std::map<QString, SharedResult<bool>> _pending;
};

class ApiEndpointResolverTest : public test::BackendTestBase {
protected:
    // The hooks go in after the base SetUp, so each test starts with kA first among the four
    // candidates, the clock at _now and these probes.
    void SetUp() override {
        BackendTestBase::SetUp();
        ApiEndpointResolver::setCandidatesForTesting({kA, kB, kC, kD});
        ApiEndpointResolver::setClockForTesting([this] { return _now; });
        ApiEndpointResolver::setProberForTesting(_probes.prober());
    }

    // The race's future, run to its end.
    std::optional<QString> finish(QCoro::Task<std::optional<QString>> race) {
        return test::runTask(std::move(race));
    }

    InMemoryPreferencesStore& store() {
        // The static_cast relies on the installed preferences store being an
        // InMemoryPreferencesStore.
        return static_cast<InMemoryPreferencesStore&>(PreferencesStore::instance());
    }

    FakeProbes _probes;
    // The clock starts well past zero, so stepping it ten seconds back in the throttling test
    // still gives a valid time point.
    system_clock::time_point _now = system_clock::time_point(1'000'000s);
};

TEST_F(ApiEndpointResolverTest, StartUpRestoresOnlyACachedCandidate) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool readFails;
        QString current;
        QStringList lines;
    };
    // Only a stored URL that is one of the candidates is restored and logged. No value, empty text
    // or a foreign URL each leave kA current without a line, and a failing read logs a warning and
    // also keeps kA.
    const Case cases[] = {
        {"first run", std::nullopt, false, kA, {}},
        {"empty text", QString(), false, kA, {}},
        {"not a candidate", QStringLiteral("https://evil.example"), false, kA, {}},
        {"a candidate",
         kC,
         false,
         kC,
         {QStringLiteral("INFO [HTTP] [api-endpoint] restored cached API endpoint: ") + kC}},
        {"unreadable",
         std::nullopt,
         true,
         kA,
         {QStringLiteral(
             "WARN [HTTP] [api-endpoint] failed to read cached API endpoint: disk on fire")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        // Each case resets the resolver and installs fresh candidates, probes and cache, so
        // nothing from the previous case or the fixture's probes carries over.
        ApiEndpointResolver::resetForTesting();
        ApiEndpointResolver::setCandidatesForTesting({kA, kB, kC, kD});
        FakeProbes probes;
        ApiEndpointResolver::setProberForTesting(probes.prober());
        // The reader either throws or returns the case's text, with an absent value coming back as
        // empty text; the writer ignores what it is given.
        ApiEndpointResolver::setCacheForTesting(
            [c]() -> QCoro::Task<QString> {
                if (c.readFails) {
                    throw std::runtime_error("disk on fire");
                }
                co_return c.stored.value_or(QString());
            },
            [](QString) -> QCoro::Task<> { co_return; });

        test::runTask(ApiEndpointResolver::initialize());
        EXPECT_EQ(ApiEndpointResolver::current(), c.current);
        EXPECT_EQ(resolverLines(), c.lines);
        // The race runs on without start-up waiting for it.
        EXPECT_EQ(probes.probed(), (QStringList{kA, kB, kC, kD}));
        // The start-up race gives each probe a six-second timeout.
        EXPECT_EQ(probes.calls.front().second, 6s);
        // Failing all four lets the race end on its own; waiting for its unreachable line keeps it
        // from overlapping the next case.
        probes.answerAll(false);
        ASSERT_TRUE(
            test::waitUntil([&] { return logText().contains(QStringLiteral("unreachable")); }));
    }
}

TEST_F(ApiEndpointResolverTest, TheFirstHealthyAnswerWinsIsSavedAndAnnounced) {
    QStringList heard;
    ApiEndpointResolver::addListener(
        [&](const QString& url) { heard.append(QStringLiteral("one ") + url); });
    ApiEndpointResolver::addListener(
        [&](const QString& url) { heard.append(QStringLiteral("two ") + url); });
    auto race = ApiEndpointResolver::race();
    // Answers arrive out of candidate order. kD is the first healthy one to arrive, so it wins
    // over kB and kC, which answer healthy later.
    _probes.answer(kA, false);
    _probes.answer(kD, true);
    _probes.answer(kB, true);
    _probes.answer(kC, true);
    EXPECT_EQ(finish(std::move(race)), kD);

    EXPECT_EQ(ApiEndpointResolver::current(), kD);
    EXPECT_EQ(store().getString(QStringLiteral("api_endpoint_last_good")), kD);
    // Listeners are called in the order they were added, each with the winning URL.
    EXPECT_EQ(heard, (QStringList{QStringLiteral("one ") + kD, QStringLiteral("two ") + kD}));
    EXPECT_EQ(
        resolverLines(),
        (QStringList{QStringLiteral("INFO [HTTP] [api-endpoint] switched API endpoint to ") + kD}));
}

TEST_F(ApiEndpointResolverTest, AdoptingTheCurrentEndpointSavesItAgainQuietly) {
    int heard = 0;
    ApiEndpointResolver::addListener([&](const QString&) { ++heard; });
    auto race = ApiEndpointResolver::race();
    _probes.answer(kA, true);
    _probes.answerAll(false);
    EXPECT_EQ(finish(std::move(race)), kA);
    // kA was already current, so winning with it saves it once more (one flush) but calls no
    // listener and logs nothing.
    EXPECT_EQ(store().getString(QStringLiteral("api_endpoint_last_good")), kA);
    EXPECT_EQ(store().flushCount(), 1);
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(resolverLines().isEmpty());
}

TEST_F(ApiEndpointResolverTest, ARaceInFlightIsSharedAndLaterRacesAreThrottled) {
    auto first = ApiEndpointResolver::race();
    // A second race started while one is running joins it instead of probing again. It gets kB as
    // well, even though it excluded kB and asked to force.
    auto shared = ApiEndpointResolver::race({.exclude = {kA, kB}, .force = true});
    EXPECT_EQ(_probes.calls.size(), 4u);
    _probes.answer(kB, true);
    _probes.answerAll(false);
    EXPECT_EQ(finish(std::move(first)), kB);
    EXPECT_EQ(finish(std::move(shared)), kB);

    // The windows count from the end of the last race.
    struct Step {
        std::chrono::seconds after;
        bool force;
        bool runs;
    };
    // Each step is measured from the end of the shared race. An unforced race after 59 seconds and
    // a forced one after 4 seconds are refused without probing. A forced race after 5 seconds
    // runs, and a clock that moved backwards is not throttled.
    const Step steps[] = {
        {59s, false, false},
        {4s, true, false},
        {5s, true, true},
        // The clock went back: nothing throttles.
        {-10s, false, true},
    };
    const system_clock::time_point end = _now;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.after.count());
        _probes.calls.clear();
        _now = end + step.after;
        // A refused race still returns a task, which then finishes with no endpoint.
        auto race = ApiEndpointResolver::race({.exclude = {}, .force = step.force});
        EXPECT_EQ(_probes.calls.size(), step.runs ? 4u : 0u);
        _probes.answerAll(false);
        EXPECT_EQ(finish(std::move(race)), std::nullopt);
        // Restoring the clock keeps every step measured from the same end time.
        _now = end;
    }
}

TEST_F(ApiEndpointResolverTest, WithoutAHealthyCandidateTheCurrentEndpointStays) {
    auto all = ApiEndpointResolver::race();
    _probes.answerAll(false);
    EXPECT_EQ(finish(std::move(all)), std::nullopt);

    _now += 10s;
    _probes.calls.clear();
    // Ten seconds after the failed race, the forced race is allowed, and excluding kA leaves three
    // probes.
    auto forced = ApiEndpointResolver::race({.exclude = {kA}, .force = true});
    EXPECT_EQ(_probes.probed(), (QStringList{kB, kC, kD}));
    // A probe that throws counts as unhealthy and is logged with its error, while the race goes on
    // with the others.
    _probes.fail(kB, "socket exploded");
    _probes.answerAll(false);
    EXPECT_EQ(finish(std::move(forced)), std::nullopt);

    EXPECT_EQ(ApiEndpointResolver::current(), kA);
    // Nothing was saved, because neither race found a healthy endpoint.
    EXPECT_FALSE(store().getString(QStringLiteral("api_endpoint_last_good")).has_value());
    EXPECT_EQ(resolverLines(),
              (QStringList{
                  QStringLiteral(
                      "INFO [HTTP] [api-endpoint] all 4 API endpoints unreachable, staying on ") +
                      kA,
                  QStringLiteral("INFO [HTTP] [api-endpoint] probe threw for ") + kB +
                      QStringLiteral(": socket exploded"),
                  QStringLiteral(
                      "INFO [HTTP] [api-endpoint] all 3 API endpoints unreachable, staying on ") +
                      kA}));
}

TEST_F(ApiEndpointResolverTest, ExcludingEveryCandidateEndsARaceAtOnce) {
    auto race = ApiEndpointResolver::race({.exclude = {kA, kB, kC, kD}, .force = true});
    EXPECT_EQ(finish(std::move(race)), std::nullopt);
    EXPECT_TRUE(_probes.calls.empty());
    EXPECT_TRUE(resolverLines().isEmpty());
    // It still counts as a race for the throttling.
    _now += 1s;
    // A forced race one second later falls inside the window, so it neither probes nor returns an
    // endpoint.
    auto refused = ApiEndpointResolver::race({.exclude = {}, .force = true});
    EXPECT_TRUE(_probes.calls.empty());
    EXPECT_EQ(finish(std::move(refused)), std::nullopt);
}

// The save fails and the first listener throws, yet kC is still adopted and the second listener
// still hears it. The logged order shows that saving comes before the switch is announced, and
// listeners run after it.
TEST_F(ApiEndpointResolverTest, SaveAndListenerFailuresAreLoggedAndSwallowed) {
    ApiEndpointResolver::setCacheForTesting([]() -> QCoro::Task<QString> { co_return QString(); },
                                            [](QString) -> QCoro::Task<> {
                                                throw std::runtime_error("read-only store");
                                                co_return;
                                            });
    QStringList heard;
    ApiEndpointResolver::addListener(
        [](const QString&) { throw std::runtime_error("bad listener"); });
    ApiEndpointResolver::addListener([&](const QString& url) { heard.append(url); });
    auto race = ApiEndpointResolver::race();
    _probes.answer(kC, true);
    _probes.answerAll(false);
    EXPECT_EQ(finish(std::move(race)), kC);
    EXPECT_EQ(heard, (QStringList{kC}));
    EXPECT_EQ(
        resolverLines(),
        (QStringList{
            QStringLiteral("WARN [HTTP] [api-endpoint] failed to persist API endpoint ") + kC +
                QStringLiteral(": read-only store"),
            QStringLiteral("INFO [HTTP] [api-endpoint] switched API endpoint to ") + kC,
            QStringLiteral("WARN [HTTP] [api-endpoint] endpoint listener failed: bad listener")}));
}

TEST(ApiEndpointResolverProbeBody, HealthyOnlyWithCodeZeroAndAnAddress) {
    struct Case {
        Json body;
        bool healthy;
    };
    // Healthy means a numeric code equal to 0 and a data.ip text that is not blank once trimmed. A
    // JSON string holding such a body is parsed and judged too. Unparsable text, a text code, a
    // nonzero code, a non-text ip, non-object data, an array and null are all unhealthy.
    const Case cases[] = {
        {Json::parse(R"({"code":0,"data":{"ip":"1.2.3.4"}})"), true},
        {Json::parse(R"({"code":0.0,"data":{"ip":" 1.2.3.4 "}})"), true},
        {Json(R"({"code":0,"data":{"ip":"1.2.3.4"}})"), true},
        {Json(R"({"code":0,"data":)"), false},
        {Json::parse(R"({"code":0,"data":{"ip":"   "}})"), false},
        {Json::parse(R"({"data":{"ip":"1.2.3.4"}})"), false},
        {Json::parse(R"({"code":"0","data":{"ip":"1.2.3.4"}})"), false},
        {Json::parse(R"({"code":1,"data":{"ip":"1.2.3.4"}})"), false},
        {Json::parse(R"({"code":0,"data":{"ip":42}})"), false},
        {Json::parse(R"({"code":0,"data":"1.2.3.4"})"), false},
        {Json::parse(R"([{"code":0}])"), false},
        {Json(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.dump());
        EXPECT_EQ(ApiEndpointResolver::isHealthyProbeBody(c.body), c.healthy);
    }
}

class ApiEndpointResolverHttpProbeTest : public test::BackendTestBase {};

TEST_F(ApiEndpointResolverHttpProbeTest, ProbesGeoIpOverHttpWithoutOurHeaders) {
    const Json healthy = Json::parse(R"({"code":0,"data":{"ip":"203.0.113.9"}})");
    test::StandInBackend unavailable, blank, good;
    for (auto* backend : {&unavailable, &blank, &good}) {
        ASSERT_TRUE(backend->listen());
    }
    // Three servers: one answers 503 with a healthy body, one sends a blank ip, and one answers
    // healthy after 200 ms. Only the last passes, so it wins despite being the slowest.
    unavailable.route("/v1/geoIp", {ScriptedReply::json(healthy, 503)});
    blank.route("/v1/geoIp", {ScriptedReply::json(Json::parse(R"({"code":0,"data":{"ip":""}})"))});
    good.route("/v1/geoIp", {ScriptedReply::json(healthy).after(200ms)});
    ApiEndpointResolver::setCandidatesForTesting(
        {unavailable.origin(), blank.origin(), good.origin()});

    EXPECT_EQ(test::runTask(ApiEndpointResolver::race()), good.origin());
    // A win from the real prober is saved through the shared preferences store, just as with the
    // probes from FakeProbes.
    EXPECT_EQ(PreferencesStore::instance().getString(QStringLiteral("api_endpoint_last_good")),
              good.origin());
    for (auto* backend : {&unavailable, &blank, &good}) {
        ASSERT_EQ(backend->requests().size(), 1);
        const test::RecordedRequest probe = backend->requests().first();
        EXPECT_EQ(probe.method, "GET");
        EXPECT_EQ(probe.path, "/v1/geoIp");
        EXPECT_FALSE(probe.header("authorization").has_value());
        EXPECT_FALSE(probe.header("device").has_value());
    }
}

}  // namespace
}  // namespace tolvex
