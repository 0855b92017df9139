// SPDX-License-Identifier: AGPL-3.0-or-later
// The worker pool: errors from any thread reach the caller once every started task has ended,
// the lowest index's error wins, and calls from inside tasks neither deadlock nor lose errors.
#include "core/base/worker_pool.h"

#include <atomic>
#include <chrono>
#include <new>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

void nap(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// A resample running out of memory on one thread must come back as std::bad_alloc, not end the
// program, whether the failing chunk ran on the calling thread or on a worker; and no task may
// still be running when the call returns.
TEST(WorkerPool, ErrorOfAnyThreadReachesTheCallerAfterEveryTaskHasEnded)
{
    if (pool_thread_count() < 2)
        GTEST_SKIP() << "one usable processor: every task runs on the calling thread";
    struct Case { const char* name; bool throw_on_caller; };
    const Case cases[] = {{"the caller's own chunk", true}, {"a worker's chunk", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> started{0}, ended{0};
        // Enough short tasks that the caller and the workers each run some.
        const std::size_t count = std::size_t(8 * pool_thread_count());
        EXPECT_THROW(run_tasks(count, [&](std::size_t) {
            ++started;
            nap(2);
            const bool on_caller = std::this_thread::get_id() == caller;
            ++ended;
            if (on_caller == c.throw_on_caller)
                throw std::bad_alloc();
        }), std::bad_alloc);
        EXPECT_EQ(started.load(), ended.load());
        EXPECT_GE(started.load(), 1);
    }
}

TEST(WorkerPool, LowestIndexErrorWinsAndLaterIndicesDoNotStart)
{
    const int threads = pool_thread_count();
    const std::size_t count = std::size_t(10 + 4 * threads);
    std::atomic<std::size_t> highest_started{0};
    try {
        run_tasks(count, [&](std::size_t i) {
            for (std::size_t h = highest_started; h < i && !highest_started.compare_exchange_weak(h, i);) {
            }
            if (i == 9)
                throw std::runtime_error("task 9");   // throws first in time
            nap(i == 3 ? 50 : 5);
            if (i == 3)
                throw std::runtime_error("task 3");
        });
        FAIL() << "no error reached the caller";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "task 3");
    }
    // Once task 9 has thrown, each thread finishes at most the task it holds.
    EXPECT_LE(highest_started.load(), std::size_t(10 + 2 * threads));
}

// Every task of an outer loop runs an inner loop while all workers are busy with outer tasks.
TEST(WorkerPool, NestedCallsFinishAndPassErrorsOut)
{
    const int outer = 4 * pool_thread_count();
    std::vector<std::int64_t> sums(std::size_t(outer), 0);
    run_tasks(std::size_t(outer), [&](std::size_t k) {
        std::vector<std::int64_t> part(1000, 0);
        parallel_for(1000, [&](std::int64_t b, std::int64_t e) {
            for (std::int64_t i = b; i < e; ++i)
                part[std::size_t(i)] = i;
        }, 1);
        sums[k] = std::accumulate(part.begin(), part.end(), std::int64_t(0));
    });
    for (std::int64_t s : sums)
        EXPECT_EQ(s, 999 * 1000 / 2);

    EXPECT_THROW(run_tasks(std::size_t(outer), [&](std::size_t k) {
        parallel_for(1000, [&](std::int64_t b, std::int64_t) {
            if (k == 1 && b > 0)
                throw std::out_of_range("inner");
        }, 1);
    }), std::out_of_range);
}

// A task may wait for one with a lower index: that one has always started.
TEST(WorkerPool, TaskMayWaitForALowerIndex)
{
    std::atomic<bool> first_done{false};
    run_tasks(3, [&](std::size_t i) {
        if (i == 0) {
            nap(20);
            first_done = true;
        } else {
            while (!first_done)
                std::this_thread::yield();
        }
    }, 3);
    EXPECT_TRUE(first_done.load());
}
