#pragma once

#include <QObject>
#include <QThread>

namespace rivora {

// One T per thread, made on the thread's first call. It is destroyed on that
// thread when the thread finishes, before Qt lets go of its own per-thread
// data: objects holding fonts or laid-out text must go while the thread's font
// caches still exist. The main thread's T lives until the process ends, so
// none outlives the application object. T's default constructor makes it.
template <typename T> T& perThread()
{
    thread_local T* object = nullptr;
    if (!object) {
        T* made = new T;
        object = made;
        QThread* thread = QThread::currentThread();
        // A pool may start the same QThread again later: the connection goes
        // with the first finish.
        QObject::connect(
            thread, &QThread::finished, thread, [made] { delete made; },
            Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
    }
    return *object;
}

// Lowers the calling thread's scheduling priority below the GUI thread's,
// once per thread. Pools of background work (frames drawn ahead, labels
// placed) call it as a task begins: they start as many threads
// as there are cores, often two pools at once, and on a machine whose cores
// are all busy the window's own events are then still handled at once.
void runBehindTheWindow();

// A piece of work handed to threads that run behind the window, counted
// from when it is handed over until it has run or been dropped: the task
// holds one (a copy counts as the same piece). The program's end asks
// whether any is under way, and then leaves it to end with the process
// rather than wait for threads that a machine busy with other programs
// hardly runs.
class WorkBehindTheWindow {
public:
    WorkBehindTheWindow() noexcept;
    WorkBehindTheWindow(const WorkBehindTheWindow&) noexcept;
    WorkBehindTheWindow& operator=(const WorkBehindTheWindow&) noexcept = default;
    ~WorkBehindTheWindow();

    // How many pieces are under way or waiting their turn.
    static int underWay() noexcept;
};

// Whether any thread of this process runs at a lower priority than the
// calling one: one that ran work behind the window (an idle one of a pool
// too), or one a driver runs so (a graphics driver's shader cache writer).
bool threadsRunBelowThisOne() noexcept;

// Ends every thread of this process that runs at a lower priority than the
// calling one, at once, wherever it is, without anything of it running
// further (no destructor, no lock let go), and returns once they have gone.
// Only right before the process ends, with nothing done in between that
// could need a lock such a thread held. A process's end otherwise waits
// until each of them has been run once more, and the last thread out lets
// go of the process's memory: at their priority, on a machine busy with
// other programs, that took half a minute and more. A thread that takes
// none of the signals used is left to the process's end.
void endThreadsBelowThisOne() noexcept;

// Has memory freed on a thread's heap go back to the system once a few
// megabytes of it lie free at the heap's top, instead of staying resident for
// allocations that thread may never make again. Background work runs on many
// threads, each with a heap of its own: left to itself, the allocator lets
// each keep up to twice the largest block freed so far (up to 64 MB), so
// that a large paste, plot or export leaves its memory resident in heaps the
// next one does not use. The program calls it once as it starts.
void returnFreedMemoryToTheSystem();

} // namespace rivora
