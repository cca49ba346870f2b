// What one localised text costs a view: a getter of the accessor, before any language is loaded
// (the English text alone), with English loaded, and with a longer locale name that reaches its
// table through the language part. Also the cost of switching the interface language.
#include <benchmark/benchmark.h>

#include "generated/intl/message_catalogue.h"
#include "generated/l10n.h"

namespace {

using tolvex::AppLocale;
using tolvex::S;
using tolvex::intl::MessageCatalogue;

void BM_GetterBeforeAnyLoad(benchmark::State& state) {
    MessageCatalogue::resetForTesting();
    const S texts;
    for (auto _ : state) {
        benchmark::DoNotOptimize(texts.startConnect());
    }
}
BENCHMARK(BM_GetterBeforeAnyLoad);

void BM_GetterWithLanguage(benchmark::State& state, const AppLocale& locale) {
    MessageCatalogue::resetForTesting();
    const S texts = S::load(locale);
    for (auto _ : state) {
        benchmark::DoNotOptimize(texts.startConnect());
    }
}
BENCHMARK_CAPTURE(BM_GetterWithLanguage, en, AppLocale(QStringLiteral("en")));
BENCHMARK_CAPTURE(BM_GetterWithLanguage, en_US,
                  AppLocale(QStringLiteral("en"), QStringLiteral("US")));

void BM_SwitchLanguage(benchmark::State& state) {
    MessageCatalogue::resetForTesting();
    const AppLocale english(QStringLiteral("en"));
    const AppLocale other(QStringLiteral("de"));
    bool toEnglish = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(S::load(toEnglish ? english : other));
        toEnglish = !toEnglish;
    }
}
BENCHMARK(BM_SwitchLanguage);

}  // namespace

