// How long one template thumbnail takes to draw at 720 × 430, and how long
// the template gallery takes from being shown until all five cards show
// their thumbnails, with nothing cached yet.
#include "BenchmarkSupport.h"

#include "onboarding/ActivationViews.h"
#include "onboarding/FirstRunViews.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

using namespace tarvelo;

// The largest template, the five-piece band.
void BM_TemplateThumbnail(benchmark::State& state)
{
    const rivora::RivoraProject project = TemplateGalleryEntry::all()[3].project;
    for (auto _ : state) {
        std::optional<QImage> image = renderTemplateThumbnail(project, TemplateThumbnailCache::thumbnailWidth,
                                                              TemplateThumbnailCache::thumbnailHeight);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_TemplateThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// From show() until every card holds its thumbnail, with an empty cache each
// time: the drawing runs on the thread pool while the GUI thread stays free.
void BM_GalleryFirstShowToAllThumbnails(benchmark::State& state)
{
    for (auto _ : state) {
        TemplateThumbnailCache cache;
        TemplateGalleryView gallery(nullptr, cache);
        int ready = 0;
        QEventLoop loop;
        QObject::connect(&cache, &TemplateThumbnailCache::thumbnailReady, &loop, [&] {
            if (++ready == int(TemplateGalleryEntry::all().size())) loop.quit();
        });
        QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        gallery.show();
        loop.exec();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (ready != int(TemplateGalleryEntry::all().size())) state.SkipWithError("thumbnails missing");
        gallery.hide();
    }
}
BENCHMARK(BM_GalleryFirstShowToAllThumbnails)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);

} // namespace

int main(int argc, char** argv)
{
    // The entries are made once per process, as in the program.
    return benchsupport::runBenchmarks<QApplication>(argc, argv);
}
