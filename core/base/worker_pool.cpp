// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/base/worker_pool.h"

#include "core/platform/platform.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vantorel {

namespace {

// More threads than this only wait on one another (and on memory).
constexpr int MOST_POOL_THREADS = 64;

// One run_tasks call, shared by the threads working on it. Lives on the caller's stack; every
// field is guarded by the pool's mutex, and the caller returns only once no worker is in it.
struct Batch
{
    const std::function<void(std::size_t)>* task = nullptr;
    std::size_t count = 0;
    std::size_t next = 0;          // the next index to start
    int helpers_allowed = 0;       // workers that may join the caller
    int helpers = 0;               // workers in the batch now
    int running = 0;               // tasks under way, on any thread
    bool stopped = false;          // a task threw: no further index starts
    std::size_t error_index = 0;
    std::exception_ptr error;      // of the lowest index that threw
    std::condition_variable left;  // the last helper out tells the waiting caller

    bool open() const { return !stopped && next < count; }
};

class Pool
{
public:
    // Never destroyed: the workers wait until the process ends and go with it. Joining them at
    // exit would have each unmap its stack while the others still run, every unmapping
    // interrupting every core the process runs on; in a short command that was several percent
    // of its time.
    static Pool& instance()
    {
        static Pool* pool = new Pool;
        return *pool;
    }

    int threads() const { return int(workers_.size()) + 1; }

    void run(std::size_t count, const std::function<void(std::size_t)>& task, int max_threads)
    {
        Batch batch;
        batch.task = &task;
        batch.count = count;
        batch.helpers_allowed = int(workers_.size());
        if (max_threads > 0)
            batch.helpers_allowed = std::min(batch.helpers_allowed, max_threads - 1);
        std::unique_lock<std::mutex> lock(mutex_);
        batches_.push_back(&batch);
        lock.unlock();
        // Wake only the workers that can help: waking all of them for a batch of four would have
        // the rest contend for the lock and go back to sleep. Busy workers look for open batches
        // before they sleep again.
        const std::size_t wanted = std::min(std::size_t(batch.helpers_allowed), count - 1);
        for (std::size_t i = 0; i < wanted; ++i)
            work_ready_.notify_one();
        lock.lock();
        run_from(batch, lock);
        batch.left.wait(lock, [&] { return batch.running == 0 && batch.helpers == 0; });
        batches_.erase(std::find(batches_.begin(), batches_.end(), &batch));
        lock.unlock();
        if (batch.error)
            std::rethrow_exception(batch.error);
    }

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

private:
    Pool()
    {
        const int threads = std::clamp(platform::usable_cpu_count(), 1, MOST_POOL_THREADS);
        batches_.reserve(std::size_t(MOST_POOL_THREADS));
        workers_.reserve(std::size_t(threads - 1));
        for (int i = 1; i < threads; ++i)
            workers_.emplace_back([this] { work(); });
    }

    // Starts indices of the batch one after another until none is left (or one has thrown).
    // Called and returns with the lock held; tasks run without it.
    static void run_from(Batch& batch, std::unique_lock<std::mutex>& lock)
    {
        while (batch.open()) {
            const std::size_t i = batch.next++;
            ++batch.running;
            lock.unlock();
            std::exception_ptr error;
            try {
                (*batch.task)(i);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            --batch.running;
            if (error) {
                batch.stopped = true;
                if (!batch.error || i < batch.error_index) {
                    batch.error = error;
                    batch.error_index = i;
                }
            }
        }
    }

    // The oldest batch that still has indices to start and room for a helper.
    Batch* joinable_batch() const
    {
        for (Batch* b : batches_)
            if (b->open() && b->helpers < b->helpers_allowed)
                return b;
        return nullptr;
    }

    void work()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Batch* batch = nullptr;
            work_ready_.wait(lock, [&] { return (batch = joinable_batch()) != nullptr; });
            ++batch->helpers;
            run_from(*batch, lock);
            --batch->helpers;
            if (batch->helpers == 0 && batch->running == 0)
                batch->left.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::vector<Batch*> batches_;   // calls under way, oldest first
    std::vector<std::thread> workers_;
};

}  // namespace

int pool_thread_count()
{
    return Pool::instance().threads();
}

void run_tasks(std::size_t count, const std::function<void(std::size_t)>& task, int max_threads)
{
    if (count == 0)
        return;
    if (count == 1 || max_threads == 1 || pool_thread_count() == 1) {
        // In order on this thread: the first to throw is the lowest index, and nothing follows it.
        for (std::size_t i = 0; i < count; ++i)
            task(i);
        return;
    }
    Pool::instance().run(count, task, max_threads);
}

int worker_count(std::int64_t work_items, std::int64_t min_items_per_worker)
{
    const std::int64_t most = std::min<std::int64_t>(pool_thread_count(), 16);
    return int(std::clamp<std::int64_t>(work_items / std::max<std::int64_t>(1, min_items_per_worker),
                                        1, most));
}

}  // namespace vantorel
