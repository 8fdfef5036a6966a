#include "editing/MemoryRelease.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <utility>

// A sanitizer that replaces malloc leaves glibc's allocator unused but for
// trims, which it does not take over.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVELO_SANITIZED_ALLOCATOR
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TARVELO_SANITIZED_ALLOCATOR
#endif
#endif

namespace tarvelo {

namespace {

std::atomic<bool> releasesEnded{false};

void trimAllocator()
{
#if defined(__GLIBC__) && !defined(TARVELO_SANITIZED_ALLOCATOR)
    malloc_trim(0);
#endif
}

} // namespace

CoalescedRuns::CoalescedRuns(std::function<void()> task) : m_task(std::move(task)) {}

void CoalescedRuns::request()
{
    // Another thread runs the task: it sees this request when its run ends.
    if (m_waiting.fetch_add(1) != 0) return;
    for (;;) {
        // The run serves the requests made before it begins; those made
        // while it goes on are left waiting for the next.
        const long long served = m_waiting.load();
        m_task();
        if (m_waiting.fetch_sub(served) == served) return;
    }
}

void releaseInBackground(std::function<void()> release)
{
    // A release started on the pool during the last wait, from work of the
    // pool's own, is one that wait waits for too.
    if (!releasesEnded.load()) {
        QThreadPool::globalInstance()->start(std::move(release));
        return;
    }
    release();
}

void returnFreedMemory()
{
    static CoalescedRuns trims(trimAllocator);
    if (!releasesEnded.load()) trims.request();
}

void endReleasesInBackground()
{
    releasesEnded.store(true);
}

} // namespace tarvelo
