// What the largest answer each bounded path takes costs in memory: the resident peak of the
// process while the path reads it, above what the process held before. Every answer is as
// costly as its bound lets it be: as many values as the bound allows, each an empty string
// (the dearest value to build per byte of text), and one long text filling the rest up to the
// length bound. The node list is measured so too and as the real list that fills its bounds
// (nodes with every key), read into records. The node configuration is measured on its own and
// on the whole road of a connect: fetched, given its credential, transformed, written to disk
// and started in the stand-in core.
//
// Run each benchmark in a process of its own (see docs/benchmarks.md): memory that one case
// freed would otherwise hide part of the next one's peak.
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <malloc.h>

#include <QFile>

#include <benchmark/benchmark.h>

#include "common/clash_const.h"
#include "common/global_data.h"
#include "common/preferences_store.h"
#include "http/app_api.h"
#include "http/reply_bound.h"
#include "road/road_app.h"
#include "road/road_environment.h"
#include "support/free_port.h"
#include "support/manual_timers.h"
#include "support/node_list_answer.h"
#include "support/test_support.h"
#include "utils/ip_util/ip_utils.h"

namespace {

using namespace tolvex;
using namespace std::chrono_literals;
using test::StandInJson;

constexpr double kMiB = 1024.0 * 1024.0;

qint64 statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ':';
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stoll(line.substr(key.size()));
        }
    }
    return 0;
}

// Gives freed memory back and starts the peak over at what the process holds now.
void startPeakHere() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The answer `around` filled up to its bound: empty strings up to the value count and one text
// up to the length, both put into the object at `where`.
StandInJson costliest(StandInJson around, const StandInJson::json_pointer& where,
                      ReplyBound bound) {
    // At most as many as the envelopes and configurations below hold.
    const std::size_t aroundValues = 128;
    StandInJson& pad = around[where];
    pad["x-values"] = StandInJson(std::vector<std::string>(bound.values - aroundValues, ""));
    pad["x-text"] = "";
    const qint64 fill = bound.bytes - static_cast<qint64>(around.dump().size());
    around[where]["x-text"] = std::string(static_cast<std::size_t>(fill), 't');
    return around;
}

const StandInJson::json_pointer kTop("");

StandInJson envelope(StandInJson data) {
    return {{"code", 0}, {"msg", "ok"}, {"data", std::move(data)}};
}

// As many nodes, every key present, as fit the node list's bounds.
StandInJson fullNodeList() {
    // 29 values a node, and a few around them.
    const std::size_t nodes = (reply_bounds::kNodeList.values - 16) / 29;
    return envelope({{"list", test::nodeListEntries(nodes)}});
}

// The app without a window, signed in, on the stand-in backend program.
struct Road {
    std::optional<test::RoadEnvironment> environment;
    std::optional<test::RoadApp> app;

    bool start(benchmark::State& state) {
        try {
            environment.emplace(test::RoadEnvironment::Options{});
            app.emplace(*environment,
                        test::RoadApp::Options{.timers = std::make_shared<test::ManualTimers>()});
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return false;
        }
        if (!app->waitForStartUp()) {
            state.SkipWithError("the app did not sign in and fetch its node list");
            return false;
        }
        return true;
    }

    void answer(const char* method, const char* path, StandInJson reply) {
        environment->backend().replaceRoute(test::stand_in_script::route(
            method, path, {test::stand_in_script::answer(std::move(reply))}));
    }
};

// Runs `read` once with the peak started over and reports it beside the answer's length;
// `read` says whether the path ended as it should (took its largest answer, refused a larger).
void measure(benchmark::State& state, qint64 replyBytes, const std::function<bool()>& read) {
    for (auto _ : state) {
        startPeakHere();
        const qint64 before = statusKiB("VmRSS");
        if (!read()) {
            const QStringList lines = QString::fromUtf8(test::readFile(ClashCoreConst::logPath() +
                                                                       QStringLiteral("/app.log")))
                                          .split(u'\n');
            const QString why = lines.mid(std::max<qsizetype>(0, lines.size() - 8)).join(u' ');
            const std::string error = "the path refused its largest answer: " + why.toStdString();
            state.SkipWithError(error.c_str());
            return;
        }
        const double peak = static_cast<double>(statusKiB("VmHWM") - before) * 1024;
        state.counters["reply_MiB"] = static_cast<double>(replyBytes) / kMiB;
        state.counters["peak_MiB"] = peak / kMiB;
        state.counters["peak_per_reply"] = peak / static_cast<double>(replyBytes);
    }
}

// Whether the call yielded its result, which goes at once, as the app's callers take theirs.
template <typename T>
bool answered(QCoro::Task<T> call) {
    try {
        test::runTask(std::move(call));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void measureOperation(benchmark::State& state, const char* method, const char* path,
                      StandInJson reply, const std::function<bool()>& call) {
    Road road;
    if (!road.start(state)) {
        return;
    }
    const qint64 bytes = static_cast<qint64>(reply.dump().size());
    try {
        road.answer(method, path, std::move(reply));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    measure(state, bytes, call);
}

void BM_Record(benchmark::State& state) {
    measureOperation(
        state, "GET", "/v1/user",
        costliest(envelope(test::RoadBackend::guestUser()), kTop, reply_bounds::kRecord),
        [] { return answered(AppApi::getUserInfo()); });
}

void BM_List(benchmark::State& state) {
    measureOperation(
        state, "GET", "/v1/message",
        costliest(envelope({{"list", StandInJson::array()}}), kTop, reply_bounds::kList),
        [] { return answered(AppApi::getMessage()); });
}

void BM_NodeListCostliest(benchmark::State& state) {
    measureOperation(
        state, "POST", "/v2/vpn/node/list",
        costliest(envelope({{"list", StandInJson::array()}}), kTop, reply_bounds::kNodeList),
        [] { return answered(AppApi::getNodeList(Json::object())); });
}

void BM_NodeListOfNodes(benchmark::State& state) {
    measureOperation(state, "POST", "/v2/vpn/node/list", fullNodeList(),
                     [] { return answered(AppApi::getNodeList(Json::object())); });
}

// What a node list costs on its whole road in the app: read, merged into the node controller,
// grouped into sections, and stored with the app state; and the length of that stored state.
// `expected` is the length of the list the controller then shows; none: the one shown before.
void measureNodeListKept(benchmark::State& state, const StandInJson& script, qint64 replyBytes,
                         std::optional<std::size_t> expected) {
    Road road;
    if (!road.start(state)) {
        return;
    }
    road.environment->backend().replaceRoute(script);
    NodeController& nodes = road.app->nodes();
    if (!expected) {
        expected = nodes.nodeList().size();
    }
    measure(state, replyBytes, [&] {
        nodes.getData();
        test::waitUntil([&] { return nodes.settled(); }, 300s);
        GlobalData::flushPendingSave();
        return nodes.nodeList().size() == *expected;
    });
    const QString stored =
        PreferencesStore::instance().getString(GlobalData::kAppDataKey).value_or(QString());
    state.counters["nodes_shown"] = static_cast<double>(nodes.nodeList().size());
    state.counters["stored_MiB"] = static_cast<double>(stored.toUtf8().size()) / kMiB;
}

StandInJson nodeListRoute(StandInJson reply) {
    return test::stand_in_script::route("POST", "/v2/vpn/node/list",
                                        {test::stand_in_script::answer(std::move(reply))});
}

// Nodes with every key, as the backend sends them.
void BM_NodeListKept(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const StandInJson reply = envelope({{"list", test::nodeListEntries(count)}});
    measureNodeListKept(state, nodeListRoute(reply), static_cast<qint64>(reply.dump().size()),
                        count);
}

// As many nodes as a list may hold, each with an id alone: the app still stores every key.
void BM_NodeListKeptOfBareNodes(benchmark::State& state) {
    StandInJson list = StandInJson::array();
    for (std::size_t i = 0; i < reply_bounds::kMaxNodes; ++i) {
        list.push_back({{"id", i + 1}, {"area", "de"}});
    }
    const StandInJson reply = envelope({{"list", std::move(list)}});
    measureNodeListKept(state, nodeListRoute(reply), static_cast<qint64>(reply.dump().size()),
                        reply_bounds::kMaxNodes);
}

// 500,001 empty entries padded to 8,000,000 bytes, under the bounds of length and values: refused
// by its count of entries, and the list shown before stays.
void BM_NodeListOfPaddedEntries(benchmark::State& state) {
    std::string text = R"({"code":0,"msg":"ok","data":{"list":[{})";
    for (int i = 0; i < 500'000; ++i) {
        text += ",{}";
    }
    text += R"(],"pad":")";
    text += std::string(8'000'000 - text.size() - 3, ' ') + R"("}})";
    const StandInJson route = test::stand_in_script::route(
        "POST", "/v2/vpn/node/list",
        {{{"text", text}, {"headers", {{"Content-Type", "application/json"}}}}});
    measureNodeListKept(state, route, static_cast<qint64>(text.size()), std::nullopt);
}

// Inside the configuration, where every later step of a connect carries it.
StandInJson costliestConfig(quint16 controllerPort) {
    return costliest(envelope({{"config", test::RoadBackend::nodeConfig(controllerPort)}}),
                     StandInJson::json_pointer("/data/config"), reply_bounds::kNodeConfig);
}

void BM_NodeConfig(benchmark::State& state) {
    measureOperation(state, "POST", "/vpn/node/config/v5",
                     costliestConfig(test::freeLoopbackPort()),
                     [] { return answered(AppApi::getNodeConfig(Json::object())); });
}

// What the probe sent: 31 MiB of "[]," under the old bound of 32 MiB, now beyond every bound.
void BM_NodeConfigOf31MiB(benchmark::State& state) {
    Road road;
    if (!road.start(state)) {
        return;
    }
    std::string lists;
    lists.reserve(31 * 1024 * 1024);
    while (lists.size() < 31 * 1024 * 1024 - 3) {
        lists += "[],";
    }
    const std::string text = R"({"code":0,"data":{"config":{"x":[)" + lists + "[]]}}}";
    // Served as text: the stand-in backend would take long to read so much JSON itself.
    road.environment->backend().replaceRoute(
        test::stand_in_script::route("POST", "/vpn/node/config/v5", {{{"text", text}}}));
    measure(state, static_cast<qint64>(text.size()),
            [] { return !answered(AppApi::getNodeConfig(Json::object())); });
}

void BM_ConnectWithTheLargestConfig(benchmark::State& state) {
    Road road;
    if (!road.start(state)) {
        return;
    }
    StandInJson reply = costliestConfig(test::freeLoopbackPort());
    const qint64 bytes = static_cast<qint64>(reply.dump().size());
    road.answer("POST", "/vpn/node/config/v5", std::move(reply));
    NodeController& nodes = road.app->nodes();
    nodes.setProtocol(test::kTcpProtocol);
    measure(state, bytes, [&] {
        test::runTask(nodes.start());
        test::waitUntil(
            [&] {
                return nodes.settled() && (nodes.vpnStatus() == ClashCoreStatus::connected ||
                                           nodes.vpnStatus() == ClashCoreStatus::connectError);
            },
            30s);
        return nodes.vpnStatus() == ClashCoreStatus::connected;
    });
    test::runTask(road.app->connection().disconnect());
}

void BM_IpLookup(benchmark::State& state) {
    Road road;
    if (!road.start(state)) {
        return;
    }
    // The backend's own answer, the last source, whose length bound all public ones share.
    StandInJson reply = costliest(
        StandInJson{{"code", 0}, {"data", {{"ip", "203.0.113.9"}, {"countryCode", "AT"}}}}, kTop,
        reply_bounds::kRecord);
    const qint64 bytes = static_cast<qint64>(reply.dump().size());
    road.answer("GET", "/v1/geoIp", std::move(reply));
    measure(state, bytes, [] {
        return test::runTask(IpUtils::instance().getIpInfo()).ip == QStringLiteral("203.0.113.9");
    });
}

BENCHMARK(BM_Record)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeListCostliest)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeListOfNodes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeListKept)
    ->Arg(5'000)
    ->Arg(20'000)
    ->Arg((reply_bounds::kNodeList.values - 16) / 29)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeListKeptOfBareNodes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeListOfPaddedEntries)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeConfig)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeConfigOf31MiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectWithTheLargestConfig)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IpLookup)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
