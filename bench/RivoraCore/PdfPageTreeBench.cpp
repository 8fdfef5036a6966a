// Reading the page tree of hostile PDFs at the largest size an embedded file
// may have (25 MiB): goals are at most 1 s and a peak of at most four times
// the file's size in memory for each.
#include <TarveloTestSupport/HostilePdfs.h>
#include "PdfPageBox.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

using namespace rivora;

namespace {

constexpr qsizetype largestFile = 26'214'400;

// Resident and peak resident memory of this process, in bytes.
qint64 statusField(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Forgets the peak so far, so that the next peak is the reader's own: memory
// freed earlier goes back to the system first, so that it is not reused
// unseen.
void resetPeak()
{
    ::malloc_trim(0);
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, "5", 1);
    ::close(fd);
}

// Distinct object headers and nothing else: the largest possible index.
QByteArray objectHeaders(qsizetype bytes)
{
    QByteArray pdf = "%PDF-1.7\n";
    pdf.reserve(bytes + 32);
    for (int number = 1; pdf.size() < bytes; ++number)
        pdf += QByteArray::number(number) + " 0 obj\n";
    return pdf + "trailer << /Root 1 0 R >>";
}

void readPageTree(benchmark::State& state, const QByteArray& pdf)
{
    double peakAboveFile = 0;
    for (auto _ : state) {
        resetPeak();
        const qint64 before = statusField("VmRSS:");
        const detail::PdfFirstPage page = detail::readPdfFirstPage(pdf);
        benchmark::DoNotOptimize(page);
        peakAboveFile = std::max(peakAboveFile, double(statusField("VmHWM:") - before));
    }
    state.counters["file_MB"] = double(pdf.size()) / 1e6;
    // The reader's own peak (the file itself not counted), per byte of file.
    state.counters["peak_per_file_byte"] = peakAboveFile / double(pdf.size());
    state.SetBytesProcessed(state.iterations() * pdf.size());
}

#define PAGE_TREE_BENCHMARK(name, file)                                                                      \
    void BM_PageTree_##name(benchmark::State& state)                                                         \
    {                                                                                                        \
        static const QByteArray pdf = file;                                                                  \
        readPageTree(state, pdf);                                                                            \
    }                                                                                                        \
    BENCHMARK(BM_PageTree_##name)->Unit(benchmark::kMillisecond)->Iterations(3)

PAGE_TREE_BENCHMARK(UnclosedRootsAfterEnd, testing::unclosedRootsAfterEnd(largestFile));
PAGE_TREE_BENCHMARK(ObjectStreamsWithoutEnd, testing::objectStreamsWithoutEnd(largestFile));
PAGE_TREE_BENCHMARK(HugeMediaBox, testing::hugeMediaBox(largestFile));
PAGE_TREE_BENCHMARK(ObjectHeaders, objectHeaders(largestFile));
PAGE_TREE_BENCHMARK(WideTree, testing::widePageTree(detail::maximumPageTreeNodes));
PAGE_TREE_BENCHMARK(DeepChain, testing::pageTreeChain(2000));
PAGE_TREE_BENCHMARK(SharedNodes, testing::sharedPageTree(40));

} // namespace

BENCHMARK_MAIN();
