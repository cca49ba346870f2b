// The logger against the cheapest way to get the same bytes to a file with nothing lost on a
// crash: one write(2) per line. The difference is what formatting, the time stamp, the rotation
// check and the lock cost.
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "common/app_logger.h"
#include "common/clash_const.h"
#include "common/held_secrets.h"
#include "common/log_text.h"

namespace {

using tolvex::AppLogger;
using tolvex::ClashCoreConst;
using tolvex::HeldSecrets;

// The message bytes the logger adds to each line: "[2025-03-07T14:05:09.123456] INFO " and "\n".
constexpr size_t kFramingBytes = 35;

QTemporaryDir& runtimeDir() {
    static QTemporaryDir dir;
    return dir;
}

void startLogger() {
    ClashCoreConst::resetForTesting();
    ClashCoreConst::setAppSupportPath(runtimeDir().path());
    AppLogger::closeForTesting();
    AppLogger::init();
}

void BM_AppLogger(benchmark::State& state) {
    startLogger();
    const QString message(static_cast<qsizetype>(state.range(0)), u'x');
    for (auto _ : state) {
        AppLogger::info(message);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * (state.range(0) + kFramingBytes));
    AppLogger::closeForTesting();
}

// As the app runs once signed in and connected: a session token, a web token, a node password
// and a controller secret held, each with its percent-encoded form.
void BM_AppLoggerHoldingSecrets(benchmark::State& state) {
    using Kind = HeldSecrets::Kind;
    const std::pair<Kind, const char*> held[] = {
        {Kind::sessionToken, "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI0MiJ9.c2lnbmF0dXJl+/="},
        {Kind::webToken, "wt-9f8e7d6c5b4a3f2e1d0c"},
        {Kind::nodeCredential, "n0de/pass+word-12"},
        {Kind::controllerSecret, "ctl-s3cr3t"}};
    for (const auto& [kind, secret] : held) {
        HeldSecrets::remember(kind, QString::fromLatin1(secret));
    }
    BM_AppLogger(state);
    HeldSecrets::resetForTesting();
}

// The cleaning alone of one 8,000-character line with 256 held values of 4,001 characters,
// the most the app keeps, shaped to cost the most: values that share long beginnings, and a
// line of those beginnings that each stop short of a whole value.
void BM_LogSafeTextWorstCase(benchmark::State& state) {
    using Kind = HeldSecrets::Kind;
    const qsizetype shared = state.range(0);
    const auto value = [&](int i) {
        return QString(shared, u'a') + QString::number(i, 36).rightJustified(4, u'0') +
               QString(4001 - shared - 4, u'b');
    };
    for (int i = 0; i < HeldSecrets::kMaxKept; ++i) {
        HeldSecrets::remember(i % 2 == 0 ? Kind::webToken : Kind::nodeCredential, value(i));
    }
    QString line;
    while (line.size() < 8000) {
        line += QString(shared, u'a') + u'-';
    }
    line.truncate(8000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tolvex::logSafeText(line));
    }
    HeldSecrets::resetForTesting();
}

void BM_PlainWrite(benchmark::State& state) {
    const std::string path = runtimeDir().path().toStdString() + "/plain.log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_TRUNC | O_CLOEXEC, 0600);
    const std::string line(static_cast<size_t>(state.range(0)) + kFramingBytes, 'x');
    for (auto _ : state) {
        benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}

// A short message and a 1 KiB one.
BENCHMARK(BM_AppLogger)->Arg(24)->Arg(1024);
BENCHMARK(BM_AppLoggerHoldingSecrets)->Arg(24)->Arg(1024);
BENCHMARK(BM_PlainWrite)->Arg(24)->Arg(1024);
// Beginnings shared up to the tree's depth and beyond it.
BENCHMARK(BM_LogSafeTextWorstCase)->Arg(60)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
