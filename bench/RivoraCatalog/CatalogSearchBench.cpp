// Library search as the sidebar runs it on every change of the search text:
// every built-in symbol is tested against the whole text.
#include <RivoraCatalog/SymbolCatalog.h>

#include <benchmark/benchmark.h>

namespace {

void searchWholeCatalogue(benchmark::State& state, const QString& search)
{
    const QList<rivora::SymbolDescriptor>& catalogue = rivora::SymbolCatalog::builtIn();
    for (auto _ : state) {
        int found = 0;
        for (const rivora::SymbolDescriptor& d : catalogue)
            found += d.matches(search) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["symbols"] = double(catalogue.size());
}

void BM_SearchTwoWords(benchmark::State& state)
{
    searchWholeCatalogue(state, QStringLiteral("vocal mic"));
}
BENCHMARK(BM_SearchTwoWords);

// A short token needs the word list of every symbol.
void BM_SearchShortToken(benchmark::State& state)
{
    searchWholeCatalogue(state, QStringLiteral("di box"));
}
BENCHMARK(BM_SearchShortToken);

void BM_SearchWithDiacritics(benchmark::State& state)
{
    searchWholeCatalogue(state, QStringLiteral("v\u00F3cal m\u00EDc"));
}
BENCHMARK(BM_SearchWithDiacritics);

void BM_LookupEveryIdentifier(benchmark::State& state)
{
    const QList<rivora::SymbolDescriptor>& catalogue = rivora::SymbolCatalog::builtIn();
    for (auto _ : state) {
        for (const rivora::SymbolDescriptor& d : catalogue)
            benchmark::DoNotOptimize(rivora::SymbolCatalog::descriptor(d.id));
    }
}
BENCHMARK(BM_LookupEveryIdentifier);

} // namespace

BENCHMARK_MAIN();
