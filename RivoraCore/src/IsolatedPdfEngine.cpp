/*
 * Opens or draws the first page of a PDF in a forked child process, so that a crash or hang in the
 * PDF engine ends the child and not the caller. The child writes its findings and pixels into
 * shared memory and then sends one byte through a pipe. The parent waits for that byte until a
 * deadline, kills a child that did not send it, reaps the child and then reads the shared memory.
 * Both public functions are run() with different arguments, and failures come back as an empty
 * optional.
 */
#include <RivoraCore/IsolatedPdfEngine.h>

#include <QBuffer>
#include <QMutex>
#include <QPdfDocument>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// Address sanitizer reserves a huge range of address space for itself, so builds with it leave out
// the child's address space limit.
#define TARVELO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVELO_ADDRESS_SANITIZER 1
#endif
#endif

namespace rivora {

namespace {

// Zero or less means no override, and run() keeps the limit it was given.
std::atomic<int> testTimeLimit{0};
std::atomic<void (*)()> testChildHook{nullptr};

// Address space the child may add to what it inherits: the engine's own
// needs for one page, and far less than would starve the machine.
constexpr qint64 childAddressSpaceHeadroom = 2ll * 1024 * 1024 * 1024;

// What the child hands back, in memory shared with it. The drawn pixels
// follow the header.
struct Result {
    // New anonymous memory is filled with zeros, so a result the child never touched reads as
    // none. run() treats none and notOpened alike, as failure.
    enum : int { none = 0, notOpened = 1, opened = 2 };
    int state;
    int pageCount;
    double width;
    double height;
    int imageWidth;
    int imageHeight;
    int imageFormat;
};
// The pixels start at this fixed offset whatever the size of Result. The assertion stops the build
// if Result grows into them.
constexpr std::size_t headerBytes = 4096;
static_assert(sizeof(Result) <= headerBytes);

class SharedMemory {
public:
    explicit SharedMemory(std::size_t size) : m_size(size)
    {
        // MAP_SHARED lets the parent see what the child writes; a private mapping would give the
        // child its own copy. MAP_NORESERVE avoids setting swap aside for the full size, of which
        // a small page touches little.
        m_data =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m_data == MAP_FAILED) m_data = nullptr;
    }
    ~SharedMemory()
    {
        if (m_data) ::munmap(m_data, m_size);
    }
    // A copy would unmap the same range a second time.
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    bool valid() const { return m_data != nullptr; }
    Result* result() const { return static_cast<Result*>(m_data); }
    uchar* pixels() const { return static_cast<uchar*>(m_data) + headerBytes; }

private:
    void* m_data = nullptr;
    std::size_t m_size;
};

class Pipe {
public:
    Pipe()
    {
        if (::pipe2(m_fds, O_CLOEXEC) != 0) m_fds[0] = m_fds[1] = -1;
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool valid() const { return m_fds[0] >= 0; }
    int readEnd() const { return m_fds[0]; }
    int writeEnd() const { return m_fds[1]; }
    void closeRead()
    {
        // The end is set to -1 after closing, so the destructor cannot close a number that has
        // since been given to another file.
        if (m_fds[0] >= 0) ::close(m_fds[0]);
        m_fds[0] = -1;
    }
    void closeWrite()
    {
        if (m_fds[1] >= 0) ::close(m_fds[1]);
        m_fds[1] = -1;
    }

private:
    int m_fds[2] = {-1, -1};
};

// The engine's library is set up once in this process, without any file, so
// that each child starts with it ready instead of setting it up again. One
// engine object stays alive for that: the library is torn down with the last.
// No child is made while the setup runs, so none inherits the engine's lock
// held.
QMutex& forkLock()
{
    static QMutex lock;
    return lock;
}

void keepEngineLibraryReady()
{
    // Built on the first call and never deleted; later calls find it ready.
    static QPdfDocument* const keeper = new QPdfDocument;
    Q_UNUSED(keeper);
}

// Takes the first field of statm, the total size in pages, and multiplies it by the page size:
// 25600 pages of 4096 bytes give 104857600. A result of -1 or 0 makes the child skip its address
// space limit.
qint64 currentAddressSpace()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[64] = {};
    const ssize_t count = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (count <= 0) return -1;
    return QByteArray(text, count).split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// Runs in the child only; ends the process without returning.
[[noreturn]] void runChild(const QByteArray& pdf, const std::function<QSize(const QSizeF&)>* pixelsForPage,
                           const SharedMemory& shared, int done, int limitMs, qint64 addressSpace)
{
    // Ends with the caller, and never outlives its time limit even if the
    // caller cannot stop it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Whole seconds plus a margin: 2500 ms gives a soft limit of 4 seconds of processor time and a
    // hard one of 5. The parent's deadline normally comes first.
    const rlim_t seconds = rlim_t(limitMs / 1000 + 2);
    const rlimit cpu{seconds, seconds + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
#ifndef TARVELO_ADDRESS_SANITIZER
    if (addressSpace > 0) {
        // The limit counts everything already mapped, so the headroom is added to the inherited
        // size: 500 MiB inherited allows 2548 MiB in total.
        const auto limit = rlim_t(addressSpace + childAddressSpaceHeadroom);
        const rlimit space{limit, limit};
        ::setrlimit(RLIMIT_AS, &space);
    }
#else
    (void)addressSpace;
#endif
    Result* result = shared.result();
    try {
        if (void (*hook)() = testChildHook.load()) hook();
        QByteArray data = pdf;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        if (document.status() != QPdfDocument::Status::Ready ||
            document.error() != QPdfDocument::Error::None) {
            result->state = Result::notOpened;
        } else {
            result->pageCount = document.pageCount();
            if (result->pageCount > 0) {
                const QSizeF size = document.pagePointSize(0);
                result->width = size.width();
                result->height = size.height();
                if (pixelsForPage) {
                    // The callback runs in the child, so changes it makes to captured variables
                    // never reach the caller.
                    const QSize pixels = (*pixelsForPage)(size);
                    // An empty or oversized answer skips the drawing, but the page count and size
                    // are still returned. The upper bound keeps the pixels inside the shared
                    // memory.
                    if (!pixels.isEmpty() && pixels.width() <= IsolatedPdfEngine::maximumRenderedSide &&
                        pixels.height() <= IsolatedPdfEngine::maximumRenderedSide) {
                        // Handed back as drawn: converting it here could wait for
                        // workers of the thread pool, which this process does
                        // not have.
                        const QImage image = document.render(0, pixels);
                        if (image.size() == pixels && image.depth() == 32) {
                            // Rows are packed without padding: at a width of 100, each takes 400
                            // bytes and row 3 starts at byte 1200.
                            const qsizetype row = qsizetype(pixels.width()) * 4;
                            for (int y = 0; y < pixels.height(); ++y)
                                std::memcpy(shared.pixels() + row * y, image.constScanLine(y),
                                            std::size_t(row));
                            result->imageWidth = pixels.width();
                            result->imageHeight = pixels.height();
                            result->imageFormat = int(image.format());
                        }
                    }
                }
            }
            // Set last, so that an exception halfway cannot leave a partial result marked as
            // opened.
            result->state = Result::opened;
        }
    } catch (...) {
        // The byte is still sent after this, so the parent learns of the failure at once and does
        // not wait for the deadline.
        result->state = Result::none;
    }
    // The byte follows all writes to the shared memory. _exit then skips the exit handlers and
    // static destructors inherited from the caller.
    const char byte = 1;
    while (::write(done, &byte, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
}

// Waits until the child reports or closes its end, or the deadline passes.
bool waitForChild(int fd, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // Computed anew on each pass, so an interrupted poll does not extend the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd watched{fd, POLLIN, 0};
        // poll takes an int, so long waits are split: with 1500000 ms left it waits up to 1000000
        // and the loop covers the rest.
        const int ready = ::poll(&watched, 1, int(std::min<qint64>(left.count(), 1'000'000)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

std::optional<IsolatedPdfEngine::FirstPage>
run(const QByteArray& pdf, const std::function<QSize(const QSizeF&)>* pixelsForPage, int limitMs)
{
    if (const int forTests = testTimeLimit.load(); forTests > 0) limitMs = forTests;
    constexpr auto side = std::size_t(IsolatedPdfEngine::maximumRenderedSide);
    const SharedMemory shared(headerBytes + (pixelsForPage ? side * side * 4 : 0));
    Pipe done;
    if (!shared.valid() || !done.valid()) return std::nullopt;
    // Read after the shared memory is mapped, so that mapping counts as inherited and does not use
    // up the headroom.
    const qint64 addressSpace = currentAddressSpace();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);

    pid_t child;
    {
        QMutexLocker lock(&forkLock());
        keepEngineLibraryReady();
        child = ::fork();
    }
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(done.readEnd());
        runChild(pdf, pixelsForPage, shared, done.writeEnd(), limitMs, addressSpace);
    }
    // While the parent held this end open, the death of the child would not show as end of file.
    done.closeWrite();

    const bool reported = waitForChild(done.readEnd(), deadline);
    char byte = 0;
    // poll also wakes when the child dies without reporting; read then returns 0 instead of 1.
    const bool finished = reported && ::read(done.readEnd(), &byte, 1) == 1;
    if (!finished) ::kill(child, SIGKILL);
    int status = 0;
    // Reaping leaves no zombie, and once the child is gone the shared result can no longer change.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!finished) return std::nullopt;

    const Result& result = *shared.result();
    if (result.state != Result::opened) return std::nullopt;
    IsolatedPdfEngine::FirstPage page;
    page.pageCount = result.pageCount;
    if (page.pageCount > 0) page.pointSize = QSizeF(result.width, result.height);
    // The sizes come from the child, so they are checked again before they steer the copy.
    if (pixelsForPage && result.imageWidth > 0 && result.imageHeight > 0 && result.imageWidth <= int(side) &&
        result.imageHeight <= int(side)) {
        // The copy assumes four bytes per pixel, so a format other than these three fails the
        // whole call.
        const auto format = QImage::Format(result.imageFormat);
        if (format != QImage::Format_ARGB32 && format != QImage::Format_ARGB32_Premultiplied &&
            format != QImage::Format_RGB32)
            return std::nullopt;
        QImage image(result.imageWidth, result.imageHeight, format);
        if (image.isNull()) return std::nullopt;
        const qsizetype row = qsizetype(result.imageWidth) * 4;
        for (int y = 0; y < result.imageHeight; ++y)
            std::memcpy(image.scanLine(y), shared.pixels() + row * y, std::size_t(row));
        // The image owns its pixels, since the shared memory is unmapped on return.
        page.image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return page;
}

} // namespace

namespace IsolatedPdfEngine {

std::optional<FirstPage> openFirstPage(const QByteArray& pdf)
{
    return run(pdf, nullptr, openingTimeLimitMs);
}

// A successful result may carry no image, for example when the document has no pages or
// pixelsForPage returns an empty size.
std::optional<FirstPage> renderFirstPage(const QByteArray& pdf,
                                         const std::function<QSize(const QSizeF&)>& pixelsForPage)
{
    return run(pdf, &pixelsForPage, renderingTimeLimitMs);
}

} // namespace IsolatedPdfEngine

namespace detail {

// Stays in force for later calls until it is set back to 0.
void setPdfEngineTimeLimitForTesting(int milliseconds)
{
    testTimeLimit.store(milliseconds);
}

// The hook runs in the child before the PDF is loaded, so what it changes in ordinary memory is
// not seen by the test.
void setPdfEngineChildHookForTesting(void (*hook)())
{
    testChildHook.store(hook);
}

} // namespace detail

} // namespace rivora
