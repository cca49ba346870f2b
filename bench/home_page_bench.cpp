// The home page's node list with 5,000 nodes in 200 countries: building the sections and
// drawing the list's first frame after them, one latency result for every node (what the page
// does when a latency pass ends: compare, report the changed lines, repaint), and what the
// process holds resident with the page showing 5,000 nodes against 50.
//
// The page stands in a shown 500 x 700 window on the offscreen platform, on the app without a
// window of the road test: the stand-in backend and the real controllers, signed in as a guest.
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "controller/common_controller.h"
#include "controller/node_controller.h"
#include "controller/user_controller.h"
#include "di/service_registry.h"
#include "road/process_resources.h"
#include "road_window.h"
#include "support/test_support.h"
#include "ui/pages/home_page.h"
#include "ui/widgets/node_list_view.h"
#include "utils/country_table.h"

namespace {

using namespace tolvex;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int kNodes = 5000;
constexpr int kCountries = 200;

// A node list as the backend sends one: `count` nodes spread over the first `countries`
// countries of the country table, names, some descriptions, every tenth node of level 3.
// Each call makes new node objects, as a fetched list does.
std::vector<SharedNode> nodeList(int count, int countries) {
    const auto rows = countryRows();
    std::vector<SharedNode> nodes;
    nodes.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto node = std::make_shared<VpnNode>();
        node->id = 100000 + i;
        node->area = QString::fromLatin1(rows[i % countries].code).toLower();
        node->name =
            QStringLiteral("%1 Node %2").arg(QString::fromLatin1(rows[i % countries].code)).arg(i);
        node->desc = i % 3 == 0 ? QStringLiteral("Streaming line %1").arg(i % 40) : QString();
        node->connAddress = QStringLiteral("node%1.edge.example.net").arg(i);
        node->connPort = 443;
        node->level = i % 10 == 9 ? 3 : 0;
        node->pingValue = 40 + (i * 37) % 600;
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// The app on the road with the home page in its window.
class HomeOnTheRoad {
public:
    HomeOnTheRoad()
        : window([] {
              ServiceRegistry& registry = ServiceRegistry::instance();
              return new HomePage(registry.require<UserController>(),
                                  registry.require<NodeController>(),
                                  registry.require<CommonController>());
          }),
          page(static_cast<HomePage*>(window.screen)),
          list(page->findChild<NodeListView*>(QStringLiteral("nodeList"))) {}

    NodeController& nodes() { return window.app.nodes(); }

    // A new node list, its sections left as they were.
    void takeList(int count) {
        nodes().setNodeList(nodeList(count, kCountries));
        drawNow();
    }
    // What the page does on the next turn of the loop, and the list's frame, at once.
    void drawNow() {
        QCoreApplication::sendPostedEvents(page, QEvent::MetaCall);
        list->viewport()->repaint();
    }
    // Shows the rows of every section, as taps on each expand icon would.
    void expandAll() {
        std::vector<VpnNodeSection> sections = nodes().sectionList();
        for (VpnNodeSection& section : sections) {
            section.expand = true;
        }
        nodes().setSectionList(std::move(sections));
        drawNow();
    }

    bench::RoadWindow window;
    HomePage* page;
    NodeListView* list;
};

void BM_SectionsAndFirstFrame(benchmark::State& state) {
    const std::unique_ptr<HomeOnTheRoad> home = bench::openOrSkip<HomeOnTheRoad>(state);
    if (!home) {
        return;
    }
    double sectionsMs = 0;
    double frameMs = 0;
    for (auto _ : state) {
        home->takeList(kNodes);
        const Clock::time_point start = Clock::now();
        home->nodes().initSection();
        const Clock::time_point built = Clock::now();
        home->drawNow();
        const Clock::time_point drawn = Clock::now();
        sectionsMs += Milliseconds(built - start).count();
        frameMs += Milliseconds(drawn - built).count();
        state.SetIterationTime(std::chrono::duration<double>(drawn - start).count());
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["sections_ms"] = sectionsMs / runs;
    state.counters["first_frame_ms"] = frameMs / runs;
    state.counters["sections"] = static_cast<double>(home->nodes().sectionList().size());
}

// Every node's latency changes; with the argument 1 every section shows its rows.
void BM_LatencyUpdateOfAllNodes(benchmark::State& state) {
    const std::unique_ptr<HomeOnTheRoad> home = bench::openOrSkip<HomeOnTheRoad>(state);
    if (!home) {
        return;
    }
    home->takeList(kNodes);
    home->nodes().initSection();
    home->drawNow();
    if (state.range(0) == 1) {
        home->expandAll();
    }
    qint64 pass = 0;
    for (auto _ : state) {
        ++pass;
        for (const SharedNode& node : home->nodes().nodeList()) {
            node->pingValue = 40 + (node->id.value_or(0) * 37 + pass * 11) % 600;
        }
        const Clock::time_point start = Clock::now();
        // How a latency pass ends, once it has written the results into the nodes.
        emit home->nodes().changed();
        home->drawNow();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

double residentMiB() {
    return static_cast<double>(test::ProcessResources::sample().residentKiB) / 1024;
}

// Run on its own (see docs/benchmarks.md): what earlier benchmarks left in the allocator
// would hide the difference.
void BM_ResidentMemory(benchmark::State& state) {
    const std::unique_ptr<HomeOnTheRoad> home = bench::openOrSkip<HomeOnTheRoad>(state);
    if (!home) {
        return;
    }
    const auto settle = [&home] {
        // The app state's debounced save of the list happens too.
        test::waitUntil([] { return false; }, 700ms);
        home->drawNow();
    };
    for (auto _ : state) {
        home->takeList(50);
        home->nodes().initSection();
        settle();
        const double small = residentMiB();
        home->takeList(kNodes);
        home->nodes().initSection();
        settle();
        const double large = residentMiB();
        home->expandAll();
        settle();
        const double expanded = residentMiB();
        state.counters["rss_50_nodes_MiB"] = small;
        state.counters["rss_5000_nodes_MiB"] = large;
        state.counters["rss_5000_expanded_MiB"] = expanded;
        state.counters["difference_MiB"] = large - small;
        state.counters["difference_expanded_MiB"] = expanded - small;
    }
}

BENCHMARK(BM_SectionsAndFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatencyUpdateOfAllNodes)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
