// What loading the web-view module (and with it Qt WebEngine) costs a process that has not
// loaded it: the reason the app loads it only when the first sign-in window opens.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>

#include <benchmark/benchmark.h>

namespace {

double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1024 * 1024) : 0;
}

// Once per process: a library stays loaded.
void BM_LoadWebViewModule(benchmark::State& state) {
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("../app/libtolvex_web_view.so"));
    for (auto _ : state) {
        const double before = residentMiB();
        QLibrary module(path);
        if (!module.load()) {
            state.SkipWithError(module.errorString().toUtf8().constData());
            return;
        }
        state.counters["resident_before_MiB"] = before;
        state.counters["resident_growth_MiB"] = residentMiB() - before;
    }
}
BENCHMARK(BM_LoadWebViewModule)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
