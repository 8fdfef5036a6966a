#include "RivoraCore/PerThread.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace rivora {

namespace {

// Ten nice steps weigh about a tenth: work behind the window still gets the
// cores the window leaves idle, which is nearly all of them.
constexpr int nicenessBehindTheWindow = 10;
constexpr int highestNiceness = 19;

} // namespace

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

} // namespace rivora
