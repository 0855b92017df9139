#pragma once
// Splits a loop over [0, n) into contiguous chunks run on several threads and joins before
// returning, so callers stay single-threaded from the outside.
#include <algorithm>
#include <thread>
#include <vector>

namespace vantorel {

// Worker count: the hardware's, capped; small jobs run inline.
inline int worker_count(long work_items, long min_items_per_worker = 64)
{
    const long hw = std::max(1u, std::thread::hardware_concurrency());
    return int(std::clamp(work_items / std::max(1L, min_items_per_worker), 1L, std::min(hw, 16L)));
}

// fn(begin, end) over disjoint chunks of [0, n).
template <typename Fn>
void parallel_for(long n, Fn&& fn, long min_items_per_worker = 64)
{
    const int workers = worker_count(n, min_items_per_worker);
    if (workers <= 1) {
        fn(0L, n);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(workers - 1));
    const long chunk = (n + workers - 1) / workers;
    for (int w = 1; w < workers; ++w) {
        const long b = w * chunk, e = std::min(n, b + chunk);
        if (b < e)
            threads.emplace_back([&fn, b, e] { fn(b, e); });
    }
    fn(0L, std::min(n, chunk));
    for (auto& t : threads)
        t.join();
}

}  // namespace vantorel
