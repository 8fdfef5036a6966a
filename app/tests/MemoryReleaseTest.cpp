#include "editing/MemoryRelease.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using tarvelo::CoalescedRuns;

// Requests from many threads at once: the task never runs twice at a time,
// and the last run begins after the last request, so none goes unserved.
TEST(CoalescedRuns, RunsOneAtATimeAndServesEveryRequestOfManyThreads)
{
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> requested{0};
    std::atomic<int> runs{0};
    std::atomic<int> seenByLastRun{0};
    CoalescedRuns task([&] {
        if (running.fetch_add(1) != 0) overlapped = true;
        seenByLastRun.store(requested.load());
        runs.fetch_add(1);
        std::this_thread::yield();
        running.fetch_sub(1);
    });
    constexpr int threads = 8;
    constexpr int requestsEach = 500;
    std::vector<std::thread> requesters;
    for (int t = 0; t < threads; ++t)
        requesters.emplace_back([&] {
            for (int i = 0; i < requestsEach; ++i) {
                requested.fetch_add(1);
                task.request();
            }
        });
    for (std::thread& requester : requesters)
        requester.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(seenByLastRun.load(), threads * requestsEach);
    EXPECT_GE(runs.load(), 1);
    EXPECT_LE(runs.load(), threads * requestsEach);
}

// Requests made while a run is under way return at once, without running
// the task or waiting for it; one more run serves them all.
TEST(CoalescedRuns, RequestsDuringARunAreMetByOneMoreRun)
{
    std::mutex gate;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
    int runs = 0;
    CoalescedRuns task([&] {
        std::unique_lock lock(gate);
        ++runs;
        if (runs > 1) return;
        started = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    std::thread first([&] { task.request(); });
    {
        std::unique_lock lock(gate);
        changed.wait(lock, [&] { return started; });
    }
    task.request();
    task.request();
    {
        std::lock_guard lock(gate);
        EXPECT_EQ(runs, 1);
        released = true;
    }
    changed.notify_all();
    first.join();
    EXPECT_EQ(runs, 2);
    // With none under way, a request runs the task at once, here.
    task.request();
    EXPECT_EQ(runs, 3);
}
