// Decoding a large node-list reply (parse plus the strict record reader) against parsing the
// same bytes alone with the same JSON library. The difference is what the reading rules, the
// QString conversions and building the records cost.
#include <string>

#include <benchmark/benchmark.h>

#include "common/json.h"
#include "model/vpn_node_list.h"

namespace {

using tolvex::Json;
using tolvex::VpnNodeList;

constexpr int kNodes = 5000;

// A reply shaped like the backend's: every key present, a mix of type numbers and protocol
// names, a few nulls, and non-ASCII names.
const std::string& nodeListReply() {
    static const std::string text = [] {
        const char* areas[] = {"US", "JP", "DE", "SG", "GB", "FR", "KR", "BR"};
        const char* protocols[] = {"vless", "hysteria2", "tuic", "trojan"};
        Json list = Json::array();
        for (int i = 0; i < kNodes; ++i) {
            const std::string area = areas[i % 8];
            Json node = {
                {"id", 100000 + i},
                {"name", area + (i % 5 == 0 ? " Zürich-Grüße " : " Node ") + std::to_string(i)},
                {"connAddress", "node" + std::to_string(i) + ".edge.example.net"},
                {"connPort", 443 + i % 1000},
                {"connSni", i % 7 == 0 ? Json() : Json("sni" + std::to_string(i) + ".example")},
                {"middle_delay", i % 50},
                {"delay", i % 3 == 0 ? 0 : 20 + i % 300},
                {"area", area},
                {"desc", "Premium line " + std::to_string(i % 40)},
                {"portrait", "https://cdn.example.net/flags/" + area + ".png"},
                {"level", i % 2},
                {"pingValue", 10000},
                {"type", i % 4 == 0 ? Json(3) : Json(protocols[i % 4])},
                {"protocolType", i % 4 == 1 ? Json(protocols[(i + 1) % 4]) : Json()},
            };
            list.push_back(std::move(node));
        }
        return Json{{"list", std::move(list)}}.dump();
    }();
    return text;
}

void BM_BareParse(benchmark::State& state) {
    const std::string& text = nodeListReply();
    for (auto _ : state) {
        Json parsed = Json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_DecodeNodeList(benchmark::State& state) {
    const std::string& text = nodeListReply();
    for (auto _ : state) {
        VpnNodeList nodes = VpnNodeList::fromJson(Json::parse(text));
        benchmark::DoNotOptimize(nodes);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeNodeList)->Unit(benchmark::kMillisecond);

}  // namespace

