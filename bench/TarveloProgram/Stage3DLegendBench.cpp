// The 3D preview's legend with the rows of a large plot, whose titles wrap
// and so give the rows heights of their own. BM_LegendRows: from the rows'
// arrival until every row has its place (the list lays them out a batch at a
// time, between other work), the longest the window is held (held_ms), of
// which the list taking its rows (fill_ms) and the longest hold while they
// are laid out (layout_held_ms), and the whole time. BM_LegendCentresRow: a selection of a row far from the
// one centred last, which the list centres; the time is the hold. Goal:
// the window is never held for 100 ms.

#include "BenchmarkSupport.h"

#include "preview3d/Stage3DLegendView.h"
#include "preview3d/Stage3DPreviewController.h"

#include <TarveloTestSupport/RenderFixtures.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

namespace {

// A large plot whose every seventh title takes several lines in the legend.
rivora::RivoraProject wrappingPlot(int count)
{
    rivora::RivoraProject project = rivora::fixtures::crowdedProject(count);
    for (int i = 0; i < count; i += 7)
        project.items[i].label = QStringLiteral("Item %1 with a title long enough to take a few lines of "
                                                "the legend's row")
                                     .arg(i);
    return project;
}

bool prepare(tarvelo::Stage3DPreviewController& controller, int count, benchmark::State& state)
{
    controller.update(wrappingPlot(count), {});
    if (!benchsupport::runUntil([&] { return !controller.isBuilding(); }, 1200) ||
        controller.legend().size() != count) {
        state.SkipWithError("the scene was not built");
        return false;
    }
    return true;
}

// Shows the legend and runs the event loop until every row has its place.
bool showAndLayOut(tarvelo::Stage3DLegendView& legend, benchmark::State& state)
{
    legend.resize(tarvelo::Stage3DLegendView::panelWidth, 800);
    legend.show();
    QListWidget& list = legend.list();
    if (!benchsupport::runUntil(
            [&] {
                return legend.windowHandle() && legend.windowHandle()->isExposed() && list.count() > 0 &&
                       list.visualItemRect(list.item(list.count() - 1)).isValid();
            },
            600)) {
        state.SkipWithError("the rows were not laid out");
        return false;
    }
    return true;
}

void BM_LegendRows(benchmark::State& state)
{
    tarvelo::Stage3DPreviewController controller;
    if (!prepare(controller, int(state.range(0)), state)) return;
    double held = 0, fill = 0, layout = 0;
    for (auto _ : state) {
        benchsupport::HeldMeter meter;
        QElapsedTimer clock;
        clock.start();
        tarvelo::Stage3DLegendView legend(controller);
        fill = std::max(fill, double(clock.nsecsElapsed()) / 1e6);
        benchsupport::HeldMeter layoutMeter;
        if (!showAndLayOut(legend, state)) return;
        held = std::max(held, meter.longestMs());
        layout = std::max(layout, layoutMeter.longestMs());
    }
    state.counters["held_ms"] = held;
    state.counters["fill_ms"] = fill;
    state.counters["layout_held_ms"] = layout;
}
BENCHMARK(BM_LegendRows)
    ->ArgName("rows")
    ->Arg(2'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_LegendCentresRow(benchmark::State& state)
{
    const int count = int(state.range(0));
    tarvelo::Stage3DPreviewController controller;
    if (!prepare(controller, count, state)) return;
    tarvelo::Stage3DLegendView legend(controller);
    if (!showAndLayOut(legend, state)) return;
    int next = 0;
    for (auto _ : state) {
        // From one end of the list to the other and back.
        controller.selectItem(controller.legend().at(next).id);
        QCoreApplication::sendPostedEvents();
        next = next == 0 ? count - 1 : 0;
    }
}
BENCHMARK(BM_LegendCentresRow)->ArgName("rows")->Arg(20'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QApplication>(argc, argv);
}
