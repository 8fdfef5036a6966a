#include "RivoraCore/PerThread.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

#ifdef Q_OS_LINUX
// How long ending the threads below this one may take at most.
constexpr int longestEndOfThreadsSeconds = 10;
// The threads below this one that can be ended at once.
constexpr int mostThreadsEnded = 1024;

// Calls `each` with the id of every thread of this process, without taking
// memory from the heap (a thread ended may have held its lock).
template <typename Each> void forEveryThread(Each each)
{
    const int folder = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    alignas(8) char entries[4096];
    for (;;) {
        const long length = ::syscall(SYS_getdents64, folder, entries, sizeof entries);
        if (length <= 0) break;
        for (long at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
            each(pid_t(std::atoi(entry->d_name)));
        }
    }
    ::close(folder);
}

// Its nice value, or none where the thread has gone.
bool niceOf(pid_t thread, int& nice)
{
    errno = 0;
    nice = ::getpriority(PRIO_PROCESS, id_t(thread));
    return errno == 0;
}

bool threadExists(pid_t thread)
{
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/task/%d", int(thread));
    struct stat status {};
    return ::stat(path, &status) == 0;
}

// The signals the thread blocks, from its status.
unsigned long long blockedSignals(pid_t thread)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/status", int(thread));
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return ~0ULL;
    char text[4096];
    const ssize_t length = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (length <= 0) return ~0ULL;
    text[length] = 0;
    const char* line = std::strstr(text, "SigBlk:");
    return line ? std::strtoull(line + 7, nullptr, 16) : ~0ULL;
}

bool blocks(unsigned long long blocked, int signal)
{
    return (blocked >> (signal - 1)) & 1ULL;
}

// Ends the thread it is sent to by another of this process, where it is:
// nothing of it runs further. A fault of the thread's own goes on as it
// would without it.
void endThisThread(int signal, siginfo_t* info, void*)
{
    if (info && info->si_code == SI_TKILL && info->si_pid == ::getpid()) ::syscall(SYS_exit, 0);
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    ::sigaction(signal, &usual, nullptr);
}
#endif

} // namespace

bool threadsRunBelowThisOne() noexcept
{
#ifdef Q_OS_LINUX
    int own = 0;
    if (!niceOf(pid_t(::syscall(SYS_gettid)), own)) return false;
    bool found = false;
    forEveryThread([&](pid_t thread) {
        int nice = 0;
        if (niceOf(thread, nice) && nice > own) found = true;
    });
    return found;
#else
    return false;
#endif
}

void endThreadsBelowThisOne() noexcept
{
#ifdef Q_OS_LINUX
    const pid_t self = pid_t(::syscall(SYS_gettid));
    int own = 0;
    if (!niceOf(self, own)) return;
    // A signal of the real-time range that nothing else here uses; a
    // thread that blocks every signal it may (a graphics driver's does)
    // still takes a fault's, which the handler tells from a fault.
    const int ending = SIGRTMAX - 3;
    struct sigaction action {};
    action.sa_sigaction = endThisThread;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (::sigaction(ending, &action, nullptr) != 0 || ::sigaction(SIGSEGV, &action, nullptr) != 0) return;
    const pid_t process = ::getpid();
    pid_t ended[mostThreadsEnded];
    int endedCount = 0;
    forEveryThread([&](pid_t thread) {
        int nice = 0;
        if (thread == self || endedCount == mostThreadsEnded || !niceOf(thread, nice) || nice <= own) return;
        const unsigned long long blocked = blockedSignals(thread);
        const int signal = !blocks(blocked, ending) ? ending : !blocks(blocked, SIGSEGV) ? SIGSEGV : 0;
        if (signal == 0 || ::syscall(SYS_tgkill, process, thread, signal) != 0) return;
        ended[endedCount++] = thread;
    });
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (int n = 0; n < endedCount;) {
        if (!threadExists(ended[n])) {
            ++n;
            continue;
        }
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= longestEndOfThreadsSeconds) return;
        const timespec rest{0, 1'000'000};
        ::nanosleep(&rest, nullptr);
    }
#endif
}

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
    // On Linux the nice value is the calling thread's own; raising it needs
    // no privilege. A thread inherits the one of the thread that started
    // it, which may be behind the window already: the step is taken from
    // the process's first thread, the window's. A failure leaves the thread
    // as it was.
    int windows = 0;
    if (!niceOf(getpid(), windows)) return;
    const int behind = std::min(windows + nicenessBehindTheWindow, highestNiceness);
    if (getpriority(PRIO_PROCESS, 0) < behind) setpriority(PRIO_PROCESS, 0, behind);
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
