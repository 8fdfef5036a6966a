#include "RivoraCore/PerThread.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace rivora {

namespace {

// Ten nice steps weigh about a tenth: work behind the window still gets the
// cores the window leaves idle, which is nearly all of them.
constexpr int nicenessBehindTheWindow = 10;
constexpr int highestNiceness = 19;

// The free memory a heap keeps at its top, and the size from which a block
// gets a mapping of its own instead of heap memory. Blocks up to 16 MB (a
// frame or picture of a large window) stay in the heaps, where they are
// reused without being mapped afresh each time.
constexpr int heapTopKeptBytes = 4 * 1024 * 1024;
constexpr int largestHeapBlockBytes = 16 * 1024 * 1024;

std::atomic<int> piecesBehindTheWindow{0};

} // namespace

WorkBehindTheWindow::WorkBehindTheWindow() noexcept
{
    piecesBehindTheWindow.fetch_add(1, std::memory_order_relaxed);
}

WorkBehindTheWindow::WorkBehindTheWindow(const WorkBehindTheWindow&) noexcept
{
    piecesBehindTheWindow.fetch_add(1, std::memory_order_relaxed);
}

WorkBehindTheWindow::~WorkBehindTheWindow()
{
    piecesBehindTheWindow.fetch_sub(1, std::memory_order_release);
}

int WorkBehindTheWindow::underWay() noexcept
{
    return piecesBehindTheWindow.load(std::memory_order_acquire);
}

void runBehindTheWindow()
{
#ifdef Q_OS_LINUX
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    // Work done on the GUI thread itself stays where it is.
    if (const QCoreApplication* application = QCoreApplication::instance();
        !application || QThread::currentThread() == application->thread())
        return;
    // On Linux the nice value is the calling thread's own (the thread was
    // started with the process's); raising it needs no privilege. A failure
    // leaves the thread as it was.
    const int current = getpriority(PRIO_PROCESS, 0);
    setpriority(PRIO_PROCESS, 0, std::min(current + nicenessBehindTheWindow, highestNiceness));
#endif
}

void returnFreedMemoryToTheSystem()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // Setting either fixes both: the allocator no longer raises them as
    // large blocks are freed.
    mallopt(M_MMAP_THRESHOLD, largestHeapBlockBytes);
    mallopt(M_TRIM_THRESHOLD, heapTopKeptBytes);
#endif
}

} // namespace rivora
