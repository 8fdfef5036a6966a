// Cost of a preflight pass on large plots, where the editor runs it after
// every change, and of building the ready-made projects.
#include <RivoraCore/PreflightEngine.h>
#include <RivoraCore/RivoraTemplate.h>

#include <benchmark/benchmark.h>

using namespace rivora;

namespace {

// A plot of `count` items with as many inputs, a tenth as many mixes and a
// fifth as many equipment rows; about one row in ten has a problem, so the
// result list and its sort are exercised too.
RivoraProject largeProject(qsizetype count)
{
    RivoraProject project = RivoraProject::newDocument();
    // All items share the first layer, so newDocument() has to supply at least one.
    const QUuid layer = project.layers.first().id;
    for (qsizetype i = 0; i < count; ++i) {
        PlotItem item;
        item.id = QUuid::createUuid();
        item.kind = PlotItemKind::monitor;
        // Every tenth item has a 64-digit hexadecimal identifier instead of the wedge's: i = 13
        // gives 63 zeros and a "d". The manifest loop below formats its identifiers the same way,
        // and the two must stay alike for an item to find its entry.
        item.assetID = i % 10 == 3 ? QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'))
                                   : QStringLiteral("tvl.audio.wedge.v1");
        // x repeats after 120 items and y after 80, so a whole position recurs after 240: items 0
        // and 240 both lie at (-3000, -2000). Steps of 50 against a size of 500 also make
        // neighbours overlap.
        item.position = StagePoint{double(i % 120) * 50 - 3000, double(i % 80) * 50 - 2000};
        // A width of 9000 exceeds the whole range of x positions, which runs from -3000 to 2950.
        item.size = StageSize{i % 10 == 7 ? 9000.0 : 500.0, 500};
        item.layerID = layer;
        item.label = i % 10 == 5 ? QString() : QStringLiteral("ITEM %1").arg(i);
        project.items.append(item);
    }
    for (qsizetype i = 0; i < count; ++i) {
        // Inputs 1, 11, 21 and so on stay unlinked; the others point at the item of the same
        // index, so the items must be appended first.
        const std::optional<QUuid> link =
            i % 10 == 1 ? std::nullopt : std::optional<QUuid>(project.items[i].id);
        // Since i + 2 never gives 1, that number belongs to the rows ending in 2: i = 0, 1, 2, 3
        // give 2, 3, 1, 5, and i = 12 gives 1 again. The name of one blank is not an empty string,
        // so isEmpty() alone would not catch it.
        project.inputs.append(
            InputChannel{QUuid::createUuid(),
                         i % 10 == 2 ? 1 : i + 2,
                         i % 10 == 4 ? QStringLiteral(" ") : QStringLiteral("Source %1").arg(i),
                         QStringLiteral("SM57"),
                         {},
                         false,
                         {},
                         link});
    }
    // With 100 items there are ten mixes and number 1 occurs once, at i = 2; duplicates need a
    // larger plot, such as 1,000 items, where ten mixes share it.
    for (qsizetype i = 0; i < count / 10; ++i)
        project.monitorMixes.append(MonitorMix{QUuid::createUuid(),
                                               i % 10 == 2 ? 1 : i + 2,
                                               QStringLiteral("Mix %1").arg(i),
                                               QStringLiteral("Wedge"),
                                               i % 10 == 6 ? QString() : QStringLiteral("Out %1").arg(i),
                                               {},
                                               project.items[i].id});
    // The fresh identifier in rows 9, 19 and so on is a link that matches no item, which is a
    // different case from having no link.
    for (qsizetype i = 0; i < count / 5; ++i)
        project.equipmentRequirements.append(
            EquipmentRequirement{QUuid::createUuid(),
                                 QStringLiteral("Audio"),
                                 QStringLiteral("DI"),
                                 i % 10 == 8 ? 0 : 1,
                                 QStringLiteral("Venue"),
                                 {},
                                 i % 10 == 9 ? QUuid::createUuid() : project.items[i].id});
    // The manifest has 200 entries at every plot size, for items 3, 13 and so on up to 1993. A
    // plot of 100 items uses ten of them; in one of 10,000, items from 2003 on find no entry.
    for (qsizetype i = 0; i < 200; ++i)
        project.assetManifest.append(
            AssetManifestEntry{QStringLiteral("%1").arg(i * 10 + 3, 64, 16, QLatin1Char('0')),
                               QStringLiteral("%1.png").arg(i), QStringLiteral("image/png"), 100});
    return project;
}

QSet<QString> catalogueSizedAssetSet()
{
    // This must be the same string that largeProject() gives its ordinary items, or nine in ten
    // items would carry an unknown identifier.
    QSet<QString> ids{QStringLiteral("tvl.audio.wedge.v1")};
    for (int i = 0; i < 375; ++i)
        ids.insert(QStringLiteral("tvl.family.symbol-%1.v1").arg(i));
    return ids;
}

void BM_PreflightInspect(benchmark::State& state)
{
    const RivoraProject project = largeProject(state.range(0));
    const QSet<QString> known = catalogueSizedAssetSet();
    qsizetype issues = 0;
    for (auto _ : state) {
        const QList<PreflightIssue> result = PreflightEngine::inspect(project, known);
        // Project and set do not change between passes, so the count of the last pass can stand
        // for all of them.
        issues = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["issues"] = double(issues);
    // The rate counts plot items only, not the inputs, mixes and equipment rows that come with
    // them.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PreflightInspect)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PreflightInspectCleanExample(benchmark::State& state)
{
    const RivoraProject project = RivoraProject::example();
    // The union holds 382 identifiers and is built before the loop, so its cost is not timed.
    const QSet<QString> known =
        catalogueSizedAssetSet() +
        QSet<QString>{
            QStringLiteral("tvl.instrument.drums.v1"),    QStringLiteral("tvl.backline.bass-amp.v1"),
            QStringLiteral("tvl.backline.guitar-amp.v1"), QStringLiteral("tvl.instrument.keyboard.v1"),
            QStringLiteral("tvl.audio.microphone.v1"),    QStringLiteral("tvl.utility.power.v1")};
    for (auto _ : state)
        benchmark::DoNotOptimize(PreflightEngine::inspect(project, known));
}
BENCHMARK(BM_PreflightInspectCleanExample)->Unit(benchmark::kMicrosecond);

void BM_BuildExampleProject(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RivoraProject::example());
}
BENCHMARK(BM_BuildExampleProject)->Unit(benchmark::kMicrosecond);

void BM_BuildEveryTemplate(benchmark::State& state)
{
    // One iteration builds every template, so the reported time is for the whole set and not for
    // one project.
    for (auto _ : state)
        for (RivoraTemplateID id : allCases<RivoraTemplateID>())
            benchmark::DoNotOptimize(RivoraProject::templateProject(id));
}
BENCHMARK(BM_BuildEveryTemplate)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
