#pragma once

#include <atomic>
#include <functional>

namespace tarvelo {

// Runs a task once for every request, never twice at a time: a request made
// while a run is under way is met by one more run after it, which serves
// every request made meanwhile. Requests come from any thread; the task runs
// on the thread of the request that found none under way.
class CoalescedRuns {
public:
    explicit CoalescedRuns(std::function<void()> task);
    CoalescedRuns(const CoalescedRuns&) = delete;
    CoalescedRuns& operator=(const CoalescedRuns&) = delete;

    void request();

private:
    std::function<void()> m_task;
    // Requests not yet served by a run that began after them; one thread
    // runs the task while there are any.
    std::atomic<long long> m_waiting{0};
};

// Runs `release`, which frees what it holds, on the shared thread pool: a
// large value (a 3D scene, a big paste) takes a while to take apart, away
// from the window. Once the program has begun its last wait for the pool,
// on the spot on the calling thread instead.
void releaseInBackground(std::function<void()> release);

// Hands the memory freed so far back to the system. Memory freed on several
// threads lies in several of glibc's arenas, which keep it, or the process
// would hold the most it ever used. One hand-back at a time in the process:
// glibc's trim of its arenas races with another one under way. Nothing where
// the allocator is not glibc's own (a sanitized build's takes over malloc
// and leaves glibc's idle arenas to trims alone), nor once the program ends.
void returnFreedMemory();

// The program's end: called before its last wait for the shared thread pool,
// after which nothing may start on it. Whatever is freed from here on is
// freed on the spot, and no memory is handed back: the process ends.
void endReleasesInBackground();

} // namespace tarvelo
