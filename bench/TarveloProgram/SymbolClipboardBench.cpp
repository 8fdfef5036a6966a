// Copy and paste of 10,000 symbols that show 100 custom images of 1 MB each,
// through the system clipboard: copying builds the clipboard and writes it,
// pasting reads it back (parsing, Base64 and digest checks) and builds the
// insertion into another project. Each run reports its peak memory above
// what the process held before, against the clipboard text and the images.
// Then hostile content of about 149 MB, read as a paste reads it.

#include "BenchmarkSupport.h"

#include "editing/SymbolClipboard.h"
#include "editing/SymbolClipboardReader.h"
#include "editing/SymbolInsertion.h"

#include <RivoraCore/JsonCoding.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace rivora;
using namespace tarvelo;

namespace {

constexpr int symbolCount = 10'000;
constexpr int imageCount = 100;
constexpr qsizetype imageBytes = 1'000'000;

struct Source {
    RivoraProject project;
    EmbeddedAssetFiles assets;
    QSet<QUuid> selection;
};

const Source& source()
{
    static const Source s = [] {
        Source result;
        result.project = RivoraProject::newDocument();
        const QUuid layer = result.project.layers.front().id;
        QRandomGenerator random(11);
        QList<QString> digests;
        for (int i = 0; i < imageCount; ++i) {
            QByteArray bytes(imageBytes, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32*>(bytes.data()), imageBytes / 4);
            const QString digest = sha256Hex(bytes);
            const QString name = digest + QStringLiteral(".png");
            result.assets.insert(name, bytes);
            result.project.assetManifest.append(
                AssetManifestEntry{digest, name, QStringLiteral("image/png"), imageBytes});
            digests.append(digest);
        }
        for (int i = 0; i < symbolCount; ++i) {
            PlotItem item;
            item.id = QUuid::createUuid();
            item.kind = PlotItemKind::custom;
            item.assetID = digests[i % imageCount];
            item.position = {double(i % 100) * 100 - 5000, double(i / 100) * 70 - 3500};
            item.size = {400, 400};
            item.layerID = layer;
            item.label = QStringLiteral("Symbol %1").arg(i);
            result.project.items.append(item);
            result.selection.insert(item.id);
            if (i % 10 == 0) {
                InputChannel row;
                row.id = QUuid::createUuid();
                row.channel = i / 10 + 1;
                row.source = item.label;
                row.plotItemID = item.id;
                result.project.inputs.append(row);
            }
        }
        return result;
    }();
    return s;
}

} // namespace

// Live heap bytes, counted by wrapping the C allocator for the whole process,
// so that a run's peak is what it really held at once (resident memory would
// also count freed pages the allocator keeps).
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

std::atomic<qint64> liveBytes{0};
std::atomic<qint64> peakBytes{0};

void counted(void* pointer)
{
    if (!pointer) return;
    const qint64 now = liveBytes += qint64(malloc_usable_size(pointer));
    qint64 peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

void uncounted(void* pointer)
{
    if (pointer) liveBytes -= qint64(malloc_usable_size(pointer));
}

} // namespace

extern "C" {
void* malloc(size_t size)
{
    void* pointer = __libc_malloc(size);
    counted(pointer);
    return pointer;
}
void* calloc(size_t count, size_t size)
{
    void* pointer = __libc_calloc(count, size);
    counted(pointer);
    return pointer;
}
void* realloc(void* pointer, size_t size)
{
    uncounted(pointer);
    void* moved = __libc_realloc(pointer, size);
    counted(moved ? moved : (size ? pointer : nullptr));
    return moved;
}
void free(void* pointer)
{
    uncounted(pointer);
    __libc_free(pointer);
}
void* memalign(size_t alignment, size_t size)
{
    void* pointer = __libc_memalign(alignment, size);
    counted(pointer);
    return pointer;
}
void* aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}
int posix_memalign(void** result, size_t alignment, size_t size)
{
    *result = memalign(alignment, size);
    return *result ? 0 : ENOMEM;
}
}

namespace {

// Starts a new peak at the bytes held now, and returns them.
qint64 resetPeak()
{
    const qint64 now = liveBytes.load();
    peakBytes.store(now);
    return now;
}

// Resident memory from /proc/self/status, in bytes: "VmRSS" now, "VmHWM" its
// peak since resetResidentPeak().
qint64 residentBytes(const char* field)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    qint64 kilobytes = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            kilobytes = std::strtoll(line + length + 1, nullptr, 10);
    std::fclose(status);
    return kilobytes * 1024;
}

void resetResidentPeak()
{
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

qint64 clipboardBytes()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime ? mime->data(SymbolClipboard::pasteboardType()).size() : 0;
}

void reportMemory(benchmark::State& state, qint64 peak)
{
    const double growth = double(peak);
    state.counters["peak_MB"] = growth / 1e6;
    state.counters["payload_MB"] = double(clipboardBytes()) / 1e6;
    state.counters["peak_per_payload"] = growth / double(clipboardBytes());
    state.counters["peak_per_images"] = growth / double(imageCount * imageBytes);
}

void BM_CopySymbols(benchmark::State& state)
{
    const Source& s = source();
    QClipboard* clipboard = QGuiApplication::clipboard();
    qint64 before = 0;
    qint64 peak = 0; // above what was held before the run
    for (auto _ : state) {
        state.PauseTiming();
        clipboard->clear();
        before = resetPeak();
        state.ResumeTiming();
        const auto copy = SymbolClipboard::make(s.selection, s.project, s.assets, false);
        if (!copy || !copy->write(clipboard)) state.SkipWithError("copy failed");
        state.PauseTiming();
        peak = std::max(peak, peakBytes.load() - before);
        state.ResumeTiming();
    }
    reportMemory(state, peak);
}
BENCHMARK(BM_CopySymbols)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PasteSymbols(benchmark::State& state)
{
    const Source& s = source();
    QClipboard* clipboard = QGuiApplication::clipboard();
    SymbolClipboard::make(s.selection, s.project, s.assets, false)->write(clipboard);
    const RivoraProject target = RivoraProject::newDocument();
    qint64 before = 0;
    qint64 peak = 0; // above what was held before the run
    for (auto _ : state) {
        state.PauseTiming();
        before = resetPeak();
        state.ResumeTiming();
        const auto read = SymbolClipboard::read(clipboard);
        if (!read) {
            state.SkipWithError("nothing read");
            break;
        }
        const auto insertion = SymbolInsertion::paste(*read, target, target.layers.front().id, std::nullopt);
        if (!insertion || insertion->itemIDs.size() != symbolCount) state.SkipWithError("paste failed");
        benchmark::DoNotOptimize(insertion);
        state.PauseTiming();
        peak = std::max(peak, peakBytes.load() - before);
        state.ResumeTiming();
    }
    reportMemory(state, peak);
}
BENCHMARK(BM_PasteSymbols)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Hostile content ------------------------------------------------------
//
// Content of about 149 MB that any program could put on the clipboard under
// our type. Each run decodes it the way a paste does, through the reader the
// editor uses, inside the event loop, and reports: the time to the answer,
// the longest stretch the GUI thread went without handling its events
// (gui_gap_ms, a timer ticks every millisecond meanwhile), and the peak of
// what the process held, payload included, against the payload
// (peak_per_payload; the payload alone is 1). The payload is held before the
// run starts, as the clipboard holds it, so the peak is the payload plus the
// most the read held above that at once: live heap bytes, counted by the
// allocator wrapper above. peak_rss_per_payload is the same from the
// process's resident peak (VmHWM, reset before each run) over its resident
// size at the start, which also counts pages the allocator has not handed
// back yet.

constexpr qsizetype hostileBytes = 149'000'000;

QByteArray validPrefix()
{
    RivoraProject project = RivoraProject::newDocument();
    PlotItem item;
    item.id = QUuid::createUuid();
    item.kind = PlotItemKind::instrument;
    item.assetID = QStringLiteral("tvl.instrument.drums.v1");
    item.size = {400, 400};
    item.layerID = project.layers.front().id;
    project.items.append(item);
    QByteArray text = SymbolClipboard::make({item.id}, project, {}, false)->encoded().value();
    text.chop(1); // the closing brace: members may follow
    return text;
}

// Repeats `unit` between `head` and `tail` to about the hostile size.
QByteArray filled(const QByteArray& head, const QByteArray& unit, const QByteArray& tail,
                  qsizetype size = hostileBytes)
{
    QByteArray text;
    text.reserve(size + unit.size());
    text += head;
    while (text.size() + unit.size() + tail.size() <= size)
        text += unit;
    text += tail;
    return text;
}

enum class Hostile {
    oversized,       // one byte past the limit
    emptySymbols,    // "items" of empty objects far past the count
    ignoredString,   // a valid clipboard with a huge member of another name
    ignoredNesting,  // the same, the member full of small arrays
    manyRows,        // a valid clipboard with rows filling the rest
    oneHugeLabel,    // one symbol whose label fills it
    oneHugeCjkLabel, // the same in three-byte characters
};

QByteArray hostileContent(Hostile kind)
{
    const QByteArray prefix = validPrefix();
    switch (kind) {
    case Hostile::oversized:
        return QByteArray(SymbolClipboard::maximumDataBytes + 1, ' ');
    case Hostile::emptySymbols:
        return filled("{\"items\":[{}", ",{}",
                      "],\"inputs\":[],\"monitorMixes\":[],\"equipment\":[],\"assetManifest\":[],"
                      "\"assets\":{},\"isCut\":false}");
    case Hostile::ignoredString:
        return filled(prefix + ",\"junk\":\"", "abcdefghijklmnop", "\"}");
    case Hostile::ignoredNesting:
        return filled(prefix + ",\"junk\":[[]", ",[1,[]]", "]}");
    case Hostile::manyRows: {
        InputChannel row;
        row.id = QUuid::createUuid();
        row.source = QStringLiteral("Kick drum inside, with a long description of where it goes");
        row.microphoneOrDI = QStringLiteral("Beta 91A");
        const QByteArray one =
            jsonText(encodeJson(row, JsonDateStyle::secondsSinceReferenceDate), JsonStyle::compact);
        QByteArray head = prefix;
        head.replace("\"inputs\":[]", "\"inputs\":[" + one + "]");
        const qsizetype cut = head.indexOf("\"inputs\":[") + 10 + one.size();
        return filled(head.left(cut), "," + one, head.mid(cut) + "}");
    }
    case Hostile::oneHugeLabel: {
        QByteArray head = prefix;
        const qsizetype label = head.indexOf("\"label\":\"") + 9;
        return filled(head.left(label), "abcdefghijklmnop", head.mid(label) + "}");
    }
    case Hostile::oneHugeCjkLabel: {
        QByteArray head = prefix;
        const qsizetype label = head.indexOf("\"label\":\"") + 9;
        return filled(head.left(label), QStringLiteral("舞台図").toUtf8(), head.mid(label) + "}");
    }
    }
    return {};
}

void BM_HostilePaste(benchmark::State& state)
{
    const auto kind = Hostile(state.range(0));
    const QByteArray content = hostileContent(kind);
    const double payload = double(content.size());
    SymbolClipboardReader reader;
    double longestGap = 0;
    double slowestAnswer = 0;
    qint64 peak = 0;
    qint64 residentPeak = 0;
    bool accepted = false;
    for (auto _ : state) {
        state.PauseTiming();
        resetResidentPeak();
        const qint64 residentBefore = residentBytes("VmRSS");
        const qint64 before = resetPeak();
        state.ResumeTiming();
        QEventLoop loop;
        QElapsedTimer answer;
        QElapsedTimer sinceTick;
        double gap = 0;
        QTimer ticks;
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            gap = std::max(gap, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        bool answered = false;
        answer.start();
        sinceTick.start();
        ticks.start();
        reader.read(content, [&](const std::optional<SymbolClipboard>& result) {
            accepted = result.has_value();
            answered = true;
            loop.quit();
        });
        // The call itself runs on the GUI thread: it counts as a gap too.
        gap = std::max(gap, double(sinceTick.nsecsElapsed()) / 1e6);
        if (!answered) loop.exec();
        ticks.stop();
        state.PauseTiming();
        slowestAnswer = std::max(slowestAnswer, double(answer.nsecsElapsed()) / 1e6);
        longestGap = std::max(longestGap, gap);
        peak = std::max(peak, peakBytes.load() - before);
        residentPeak = std::max(residentPeak, residentBytes("VmHWM") - residentBefore);
        state.ResumeTiming();
    }
    state.counters["payload_MB"] = payload / 1e6;
    state.counters["peak_rss_per_payload"] = (payload + double(residentPeak)) / payload;
    state.counters["answer_ms"] = slowestAnswer;
    state.counters["gui_gap_ms"] = longestGap;
    state.counters["peak_per_payload"] = (payload + double(peak)) / payload;
    state.counters["accepted"] = accepted ? 1 : 0;
}
BENCHMARK(BM_HostilePaste)
    ->ArgName("kind")
    ->DenseRange(int(Hostile::oversized), int(Hostile::oneHugeCjkLabel))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QGuiApplication>(argc, argv);
}
