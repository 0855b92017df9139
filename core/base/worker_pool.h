// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The one pool of worker threads of the process. Pure functions split their own loops over it
// and return only when every piece has ended, so callers stay single-threaded from the outside.
//
// The threads are started on first use and live until the process ends, so a preview that
// recomposes on every mouse move does not start threads each time. There are as many as the
// process may really run at once (platform::usable_cpu_count) less the caller's own thread.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace vantorel {

// Threads a loop may use at once, the caller's included: the processors the process may use.
int pool_thread_count();

// Runs task(i) for every i in [0, count) on the calling thread and on up to max_threads - 1
// workers of the pool at once (0: as many as the pool has). Indices start in increasing order;
// once a task has thrown no further index starts. Returns when every started task has ended,
// then rethrows the exception of the lowest index that threw, whichever thread ran it.
//
// A call from inside a task works through its own indices on its own thread, helped by workers
// that are idle, so nesting never waits for a free worker and cannot deadlock. A task may block
// on another task of the same call with a lower index (it has started before it).
void run_tasks(std::size_t count, const std::function<void(std::size_t)>& task,
               int max_threads = 0);

// Worker count for a loop of work_items: one per min_items_per_worker, at most the pool's
// threads and at most 16 (beyond that the memory bus, not the processors, sets the pace).
int worker_count(std::int64_t work_items, std::int64_t min_items_per_worker = 64);

// fn(begin, end) over contiguous chunks of [0, n), one per worker; small loops run inline.
// Errors are passed on as run_tasks does: the one of the lowest chunk.
template <typename Fn>
void parallel_for(std::int64_t n, Fn&& fn, std::int64_t min_items_per_worker = 64)
{
    const int workers = worker_count(n, min_items_per_worker);
    if (workers <= 1) {
        fn(std::int64_t(0), n);
        return;
    }
    const std::int64_t chunk = (n + workers - 1) / workers;
    const auto chunks = std::size_t((n + chunk - 1) / chunk);
    run_tasks(chunks, [&](std::size_t c) {
        const std::int64_t begin = std::int64_t(c) * chunk;
        fn(begin, std::min(n, begin + chunk));
    });
}

}  // namespace vantorel
