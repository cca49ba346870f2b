// The helper daemon under two attacks, through the test daemon (the real daemon process):
// - an unprivileged user's connect flood (processes that gave up root for "nobody", connecting
//   and closing as fast as they can) while root sends pings; each ping's answer time is timed,
//   and what the flood made the daemon write to standard error is counted;
// - an allowed user's partial lines: 64 connections each send 25 MB without a line end and
//   hold the connection open; the daemon's peak memory, and what it still holds after they
//   closed.
// Run as root: the flood needs to become "nobody".
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "fixture_paths.h"
#include "helper_test_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using tolvex::helper::test::ConnectFlood;
using tolvex::helper::test::TestDaemon;

constexpr uid_t nobody = 65534;

std::size_t bytes_in(const std::filesystem::path& path) {
    std::error_code ignored;
    const auto size = std::filesystem::file_size(path, ignored);
    return ignored ? 0 : static_cast<std::size_t>(size);
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[index];
}

// Each iteration is one ping from root; range 0 is how many processes flood meanwhile.
void BM_PingDuringConnectFlood(benchmark::State& state) {
    if (::geteuid() != 0) {
        state.SkipWithError("run as root: the flood gives up root for nobody");
        return;
    }
    TestDaemon daemon({});
    if (!daemon.wait_listening()) {
        state.SkipWithError("the test daemon did not start");
        return;
    }
    const std::string ping = R"({"id":"b","action":"ping"})";
    const std::string answered = R"({"id":"b","ok":true,"data":{"ts":)";
    const std::size_t stderr_before = bytes_in(daemon.stderr_path());

    ConnectFlood flood(daemon.socket_path(), static_cast<int>(state.range(0)), nobody);
    std::this_thread::sleep_for(500ms);  // the flood under way
    const Clock::time_point began = Clock::now();
    std::vector<double> times;
    double failed = 0;
    for (auto _ : state) {
        const Clock::time_point sent = Clock::now();
        const std::string reply = daemon.request(ping);
        const Milliseconds took = Clock::now() - sent;
        state.SetIterationTime(took.count() / 1000);
        times.push_back(took.count());
        if (reply.rfind(answered, 0) != 0) {
            ++failed;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count() + 0.5;
    const long long connects = flood.stop();

    state.counters["failed_pings"] = failed;
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
    state.counters["max_ms"] = percentile(times, 1.0);
    state.counters["flood_connects_per_s"] = static_cast<double>(connects) / seconds;
    state.counters["stderr_kib_per_s"] =
        static_cast<double>(bytes_in(daemon.stderr_path()) - stderr_before) / 1024 / seconds;
}
BENCHMARK(BM_PingDuringConnectFlood)
    ->ArgName("flooders")
    ->Arg(0)
    ->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1000);

// A line of /proc/<pid>/status in MiB ("VmHWM" is the peak so far, "VmRSS" the present).
double status_mib(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stod(line.substr(key.size() + 1)) / 1024;  // given in kB
        }
    }
    return 0;
}

void BM_PartialLineAttack(benchmark::State& state) {
    constexpr int connections = 64;
    const std::string partial(25'000'000, 'a');  // never a line end
    for (auto _ : state) {
        TestDaemon daemon({});
        if (!daemon.wait_listening()) {
            state.SkipWithError("the test daemon did not start");
            return;
        }
        const double idle = status_mib(daemon.pid(), "VmRSS");
        std::vector<int> fds(connections, -1);
        std::atomic<long long> taken{0};
        std::vector<std::thread> senders;
        for (int& fd : fds) {
            fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            tolvex::helper::test::connect_unix(fd, daemon.socket_path());
            senders.emplace_back([&partial, &taken, fd] {
                // Ends early when the daemon closes the connection.
                taken += static_cast<long long>(tolvex::helper::test::send_all(fd, partial));
            });
        }
        for (std::thread& sender : senders) {
            sender.join();
        }
        std::this_thread::sleep_for(1s);  // the last bytes read
        const double during = status_mib(daemon.pid(), "VmRSS");
        for (const int fd : fds) {
            ::close(fd);
        }
        std::this_thread::sleep_for(2s);  // every connection over
        state.counters["idle_rss_mib"] = idle;
        state.counters["rss_during_mib"] = during;
        state.counters["peak_rss_mib"] = status_mib(daemon.pid(), "VmHWM");
        state.counters["held_rss_mib"] = status_mib(daemon.pid(), "VmRSS");
        state.counters["sent_mib"] = static_cast<double>(taken.load()) / (1024 * 1024);
    }
}
BENCHMARK(BM_PartialLineAttack)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
