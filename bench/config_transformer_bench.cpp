// Transforming a large Clash configuration (TUN patch over every proxy, port, split-tunnelling
// rules at the head of 50,000 server rules, indented output) against parsing the same text and
// dumping it indented with the same JSON library, which any transform that gives indented
// text must do at the least.
#include <string>

#include <QString>

#include <benchmark/benchmark.h>

#include "common/global_data.h"
#include "common/json.h"
#include "services/config_transformer_service.h"

namespace {

using tolvex::ConfigTransformerService;
using tolvex::GlobalData;
using tolvex::Json;

constexpr int kRules = 50'000;
constexpr int kProxies = 18'300;

// About 10 MB of compact JSON, as the connection service hands it over: TUN on, proxies with
// IPv4 and host-name servers, groups, and 50,000 rules.
const std::string& clashConfig() {
    // Built once, on the first call from either benchmark, so building the text is never timed;
    // both benchmarks read the same string.
    static const std::string text = [] {
        Json proxies = Json::array();
        Json names = Json::array();
        for (int i = 0; i < kProxies; ++i) {
            // The name holds non-ASCII characters, so the text carries UTF-8 through parsing and
            // the QString conversion.
            const std::string name = "Node " + std::to_string(i) + " · Zürich";
            // Every third node gets a host name and the others an IPv4 address; for example, i =
            // 201 gives 11.1.201.7.
            const std::string server =
                i % 3 == 0 ? "edge" + std::to_string(i) + ".nodes.example.net"
                           : std::to_string(10 + i % 200) + "." + std::to_string(i / 200 % 250) +
                                 "." + std::to_string(i % 250) + ".7";
            proxies.push_back(
                {{"name", name},
                 {"type", "vless"},
                 {"server", server},
                 {"port", 443 + i % 1000},
                 {"uuid", "TOL_NODE_AUTH_TOKEN"},
                 {"network", "ws"},
                 {"tls", true},
                 {"udp", true},
                 {"servername", "sni" + std::to_string(i) + ".cdn.example.com"},
                 {"client-fingerprint", "chrome"},
                 {"ws-opts",
                  {{"path", "/ws/" + std::to_string(i) + "?ed=2048"},
                   {"headers", {{"Host", "h" + std::to_string(i) + ".example"}}}}},
                 {"reality-opts",
                  {{"public-key", std::string(43, 'k')}, {"short-id", "0123456789abcdef"}}}});
            // Each proxy name also goes into the one select group, so every name appears twice in
            // the text.
            names.push_back(name);
        }
        Json rules = Json::array();
        for (int i = 0; i < kRules; ++i) {
            rules.push_back("DOMAIN-SUFFIX,site" + std::to_string(i) + ".example.com," +
                            (i % 2 == 0 ? "PROXY" : "DIRECT"));
        }
        // The catch-all comes after the generated rules, so the list holds kRules + 1 entries.
        rules.push_back("MATCH,PROXY");
        Json config = {
            {"port", 7890},
            {"socks-port", 7891},
            {"allow-lan", false},
            {"mode", "rule"},
            {"log-level", "info"},
            {"external-controller", "127.0.0.1:9090"},
            {"tun",
             {{"enable", true},
              {"stack", "system"},
              {"auto-route", true},
              {"auto-detect-interface", true},
              {"dns-hijack", {"any:53"}}}},
            {"proxies", std::move(proxies)},
            {"proxy-groups", {{{"name", "PROXY"}, {"type", "select"}, {"proxies", names}}}},
            {"rules", std::move(rules)},
        };
        // No indent argument, so the text is compact, as the transform's input would be.
        return config.dump();
    }();
    return text;
}

void BM_BareParseAndDump(benchmark::State& state) {
    const std::string& text = clashConfig();
    for (auto _ : state) {
        // Indent of 2, the least any indented transform output must also pay for.
        std::string out = Json::parse(text).dump(2);
        benchmark::DoNotOptimize(out);
    }
    // Counted against the input size, so the throughputs of both benchmarks compare directly.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_TransformConfig(benchmark::State& state) {
    // Converted once, outside the loop, so only transformConfig is timed.
    const QString text = QString::fromStdString(clashConfig());
    auto& appData = GlobalData::appData();
    appData.bypasserType = 1;
    // Cleared first because the app data is shared and outlives this benchmark; a rerun would
    // otherwise add the sites again.
    appData.bypassSiteList.clear();
    // Twenty sites, direct0.example.org to direct19.example.org.
    for (int i = 0; i < 20; ++i) {
        appData.bypassSiteList.push_back(QStringLiteral("direct%1.example.org").arg(i));
    }
    // One service serves every iteration.
    ConfigTransformerService service;
    for (auto _ : state) {
        QString out = service.transformConfig(text);
        benchmark::DoNotOptimize(out);
    }
    // The UTF-8 byte count of the std::string, not the QString length, so the figure matches the
    // bare benchmark's.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(clashConfig().size()));
    // Decimal megabytes, 1e6 bytes each.
    state.counters["input_MB"] = static_cast<double>(clashConfig().size()) / 1e6;
}

BENCHMARK(BM_BareParseAndDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformConfig)->Unit(benchmark::kMillisecond);

}  // namespace

