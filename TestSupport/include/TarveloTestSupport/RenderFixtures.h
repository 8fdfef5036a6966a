#pragma once

// Small projects and helpers shared by the renderer's tests and benchmarks.

#include <RivoraCatalog/StageCatalogExpansion.h>
#include <RivoraCatalog/SymbolCatalog.h>
#include <RivoraCore/RivoraProject.h>

#include <QImage>

#include <random>

namespace rivora::fixtures {

inline PlotItem catalogItem(const QString& assetID, const QUuid& layer, StagePoint position,
                            const QString& label = {})
{
    const std::optional<SymbolDescriptor> d = SymbolCatalog::descriptor(assetID);
    PlotItem item;
    item.id = QUuid::createUuid();
    item.kind = d ? d->kind : PlotItemKind::custom;
    item.assetID = assetID;
    item.position = position;
    item.size = d ? d->defaultSize : StageSize{600, 600};
    item.layerID = layer;
    item.label = label.isNull() && d ? d->defaultLabel : label;
    return item;
}

// A five-piece band on a 12 x 8 m stage: risers, backline, microphones,
// wedges, power and a rotated, flipped symbol, with the grid on.
inline RivoraProject bandProject()
{
    RivoraProject project = RivoraProject::newDocument();
    project.metadata.title = QStringLiteral("The Tarvelo Five \u2013 Summer Tour");
    project.stage.gridSpacingMillimeters = 500;
    project.stage.showGrid = true;
    project.stage.audienceEdge = AudienceEdge::bottom;
    const QUuid layer = project.layers.first().id;
    auto add = [&](const char* id, double x, double y, const char* label = nullptr) -> PlotItem& {
        project.items.append(
            catalogItem(QLatin1String(id), layer, {x, y}, label ? QString::fromUtf8(label) : QString()));
        return project.items.last();
    };
    PlotItem& drumRiser = add("tvl.staging.riser.v1", 0, -2200, "Drum riser");
    drumRiser.size = {2400, 2000};
    drumRiser.riserHeightMillimeters = 400;
    add("tvl.instrument.drums.v1", 0, -2300, "Drums");
    add("tvl.instrument.keyboard.v1", -3800, -1000, "Keys");
    add("tvl.backline.guitar-amp.v1", 3600, -2600, "Gtr amp");
    add("tvl.backline.bass-amp.v1", -3400, -2600, "Bass amp");
    add("tvl.instrument.electric-guitar.v1", 3000, 600, "Guitar");
    add("tvl.instrument.acoustic-guitar.v1", 1000, 900, "Acoustic");
    add("tvl.people.performer.v1", 0, 1400, "Lead vocal");
    add("tvl.audio.microphone.v1", 0, 2100, "Vox 1");
    add("tvl.audio.microphone.v1", -2600, 1500, "Vox 2");
    add("tvl.audio.microphone.v1", 2800, 1500, "Vox 3");
    for (int i = 0; i < 4; ++i) {
        PlotItem& wedge = add("tvl.audio.wedge.v1", -3000 + i * 2000, 3200, nullptr);
        wedge.label = QStringLiteral("Mix %1").arg(i + 1);
    }
    PlotItem& di = add("tvl.utility.di.v1", -3800, 0, "DI keys");
    di.rotationDegrees = 90;
    di.isFlippedHorizontally = true;
    add("tvl.utility.power.v1", 5200, -3400, "Power 16A");
    add("tvl.staging.stool.v1", 1500, -1400, "Stool");
    add("tvl.audio.iem.v1", -1500, -1400, "IEM rack");
    return project;
}

// A project of `count` items spread over a stage that grows with the count,
// every fifth one a riser, most of the others turned.
// A blank project whose stage holds `count` cells of 1.2 m in a grid about
// 1.6 times as wide as deep; `columns` receives the grid's width.
inline RivoraProject gridStageProject(const QString& title, int count, int& columns)
{
    RivoraProject project = RivoraProject::newDocument();
    project.metadata.title = title;
    columns = std::max(1, int(std::ceil(std::sqrt(count * 1.6))));
    const int rows = (count + columns - 1) / columns;
    project.stage.size = {columns * 1200.0, rows * 1200.0};
    project.stage.showGrid = true;
    project.stage.gridSpacingMillimeters = 1000;
    return project;
}

inline RivoraProject crowdedProject(int count)
{
    static const char* const ids[] = {"tvl.audio.microphone.v1",    "tvl.audio.wedge.v1",
                                      "tvl.instrument.keyboard.v1", "tvl.backline.guitar-amp.v1",
                                      "tvl.people.performer.v1",    "tvl.utility.di.v1"};
    int columns = 0;
    RivoraProject project = gridStageProject(QStringLiteral("Crowded %1").arg(count), count, columns);
    const QUuid layer = project.layers.first().id;
    for (int i = 0; i < count; ++i) {
        const double x = -project.stage.size.width / 2 + 600 + (i % columns) * 1200;
        const double y = -project.stage.size.height / 2 + 600 + (i / columns) * 1200;
        if (i % 5 == 0) {
            PlotItem riser = catalogItem(QStringLiteral("tvl.staging.riser.v1"), layer, {x, y},
                                         QStringLiteral("Riser %1").arg(i));
            riser.size = {1100, 1100};
            riser.riserHeightMillimeters = 400;
            project.items.append(riser);
        } else {
            PlotItem item =
                catalogItem(QLatin1String(ids[i % 6]), layer, {x, y}, QStringLiteral("Item %1").arg(i));
            item.size = {700, 500};
            item.rotationDegrees = (i % 7) * 15;
            project.items.append(item);
        }
    }
    return project;
}

// A project of `count` small upright or quarter-turned symbols with short
// labels, spread evenly over a stage that grows with the count: the room
// left around each symbol takes its label in most places.
inline RivoraProject spreadProject(int count)
{
    static const char* const ids[] = {"tvl.audio.microphone.v1", "tvl.audio.wedge.v1",
                                      "tvl.utility.di.v1",       "tvl.utility.power.v1",
                                      "tvl.people.performer.v1", "tvl.staging.stool.v1"};
    static const char* const names[] = {"Vox", "Mix", "DI", "Pwr", "Mus", "Stool"};
    int columns = 0;
    RivoraProject project = gridStageProject(QStringLiteral("Spread %1").arg(count), count, columns);
    const QUuid layer = project.layers.first().id;
    for (int i = 0; i < count; ++i) {
        const double x = -project.stage.size.width / 2 + 600 + (i % columns) * 1200;
        const double y = -project.stage.size.height / 2 + 400 + (i / columns) * 1200;
        PlotItem item = catalogItem(QLatin1String(ids[i % 6]), layer, {x, y},
                                    QStringLiteral("%1 %2").arg(QLatin1String(names[i % 6])).arg(i % 100));
        item.size = {500, 400};
        item.rotationDegrees = (i % 4) * 90;
        project.items.append(item);
    }
    return project;
}

// A festival plot of `count` items cycling through every model of the
// catalogue's expansion profiles, most of them turned.
inline RivoraProject profileFestivalProject(int count)
{
    int columns = 0;
    RivoraProject project =
        gridStageProject(QStringLiteral("Profile festival %1").arg(count), count, columns);
    const QList<StageSymbolProfile>& profiles = StageCatalogExpansion::profiles();
    const QUuid layer = project.layers.first().id;
    for (int i = 0; i < count && !profiles.isEmpty(); ++i) {
        const double x = -project.stage.size.width / 2 + 600 + (i % columns) * 1200;
        const double y = -project.stage.size.height / 2 + 600 + (i / columns) * 1200;
        PlotItem item = catalogItem(profiles[i % profiles.size()].assetID, layer, {x, y});
        item.size = {std::min(item.size.width, 1100.0), std::min(item.size.height, 1100.0)};
        item.rotationDegrees = (i % 4) * 90;
        project.items.append(item);
    }
    return project;
}

// A dense plot as users make one in a hurry: `count` symbols cycling through
// the built-in catalogue, labelled "Ch 0" onwards, at positions uniformly
// random over a stage of `width` x `depth` millimetres, each with a width and
// depth uniformly random between 0.3 and 2 m and a rotation uniformly random
// in [0, 360). The same arguments give the same plot.
inline RivoraProject denseProject(int count, double width = 12'000, double depth = 8'000,
                                  unsigned seed = 20'000)
{
    RivoraProject project = RivoraProject::newDocument();
    project.metadata.title = QStringLiteral("Dense %1").arg(count);
    project.stage.size = {width, depth};
    const QUuid layer = project.layers.first().id;
    const QList<SymbolDescriptor>& catalogue = SymbolCatalog::builtIn();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> x(-width / 2, width / 2);
    std::uniform_real_distribution<double> y(-depth / 2, depth / 2);
    std::uniform_real_distribution<double> extent(300, 2000);
    std::uniform_real_distribution<double> turn(0, 360);
    project.items.reserve(count);
    for (int i = 0; i < count && !catalogue.isEmpty(); ++i) {
        PlotItem item = catalogItem(catalogue[i % catalogue.size()].id, layer, {x(random), y(random)},
                                    QStringLiteral("Ch %1").arg(i));
        item.size = {extent(random), extent(random)};
        item.rotationDegrees = turn(random);
        project.items.append(item);
    }
    return project;
}

} // namespace rivora::fixtures
