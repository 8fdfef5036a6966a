// The two launch milestones delivered to an analytics service that answers
// without end: headers that never stop, a body that never stops, a gigabyte
// announced. Each run lasts until both deliveries have ended (the transfer
// time-out, at the latest). Goals: the GUI thread busy at most 50 ms at a
// stretch (busy_ms, CPU time of the thread between two turns of its event
// loop) and its event loop never kept waiting over a second (gap_ms), whatever
// the service sends; heap_KB the most the heap grew meanwhile.

#include "BenchmarkSupport.h"

#include "editing/Preferences.h"
#include "services/ActivationCoordinator.h"

#include <TarveloTestSupport/HostileHttpServer.h>

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace tarvelo;
using rivora::testing::HostileAnswer;

namespace {

HostileAnswer answerOfShape(int shape)
{
    const QByteArray filler = "X-Filler: " + QByteArray(100, 'h') + "\r\n";
    switch (shape) {
    case 0:
        return {"HTTP/1.1 204 No Content\r\n", filler};
    case 1:
        return {"HTTP/1.1 307 Temporary Redirect\r\n", filler};
    case 2:
        return {"HTTP/1.1 422 Unprocessable Content\r\nContent-Type: application/json\r\n"
                "Transfer-Encoding: chunked\r\n\r\n",
                "4000\r\n" + QByteArray(16 * 1024, 'x') + "\r\n"};
    default:
        return {"HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n", QByteArray(64 * 1024, 'x'), 16384};
    }
}

// Delivers the launch milestones once, to a service of the given answer;
// returns whether both deliveries ended.
bool deliverOnce(Preferences& preferences, const rivora::testing::HostileHttpServer& service)
{
    preferences.remove(ActivationCoordinator::sentEventsKey);
    ActivationCoordinator coordinator(preferences, AnalyticsConfiguration{service.url(QStringLiteral("/api")),
                                                                          QStringLiteral("tarvelo-bench")});
    int finished = 0;
    QEventLoop loop;
    QObject::connect(&coordinator, &ActivationCoordinator::deliveryFinished, &loop, [&] {
        if (++finished >= 2) loop.quit();
    });
    QTimer::singleShot(AnalyticsRequests::transferTimeout * 10, &loop, &QEventLoop::quit);
    coordinator.setAnalyticsEnabled(true);
    loop.exec();
    return finished >= 2;
}

void BM_DeliveryToAServiceWithoutEnd(benchmark::State& state)
{
    QTemporaryDir settings;
    Preferences preferences(settings.filePath(QStringLiteral("settings.ini")));
    rivora::testing::HostileHttpServer service(answerOfShape(int(state.range(0))));
    // The first delivery of a process sets up the network stack once.
    deliverOnce(preferences, service);
    double busy = 0, gap = 0, heap = 0;
    for (auto _ : state) {
        rivora::testing::EventLoopWatch watch;
        const bool ended = deliverOnce(preferences, service);
        watch.stop();
        if (!ended) {
            state.SkipWithError("a delivery did not end");
            return;
        }
        busy = std::max(busy, double(watch.longestBusyStretch().count()));
        gap = std::max(gap, double(watch.longestGap().count()));
        heap = std::max(heap, double(watch.peakHeapGrowth()) / 1024);
    }
    state.counters["busy_ms"] = busy;
    state.counters["gap_ms"] = gap;
    state.counters["heap_KB"] = heap;
}
// 0: endless headers after 204; 1: endless headers of a redirect; 2: an
// endless chunked body after 422; 3: a gigabyte announced after 200.
BENCHMARK(BM_DeliveryToAServiceWithoutEnd)
    ->ArgName("answer")
    ->DenseRange(0, 3)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QApplication>(argc, argv);
}
