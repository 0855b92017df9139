// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/base/lasting_thread.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace vantorel {

namespace {

// Runs queued tasks on detached threads that loop over one shared queue, starting a thread only
// when too few are idle. The mutex guards both the queue and the idle count, and is released while
// a task runs.
struct LastingThreads
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    int idle = 0;   // threads waiting for a task

    void serve()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            ++idle;
            wake.wait(lock, [this] { return !tasks.empty(); });
            --idle;
            std::function<void()> task = std::move(tasks.front());
            tasks.pop_front();
            lock.unlock();
            task();
            // Destroys the task's captures before the lock is retaken, so their destructors may
            // queue work without deadlocking.
            task = nullptr;
            lock.lock();
        }
    }
};

// Never destroyed: its threads wait on it until the process ends.
LastingThreads& lasting_threads()
{
    static LastingThreads* const threads = new LastingThreads;
    return *threads;
}

}  // namespace

void run_on_lasting_thread(std::function<void()> task)
{
    LastingThreads& threads = lasting_threads();
    const std::lock_guard<std::mutex> lock(threads.mutex);
    threads.tasks.push_back(std::move(task));
    // A woken thread counts as idle until it retakes the mutex, so idle is compared with the queue
    // length: one idle thread and two tasks start another.
    if (threads.idle < int(threads.tasks.size()))
        std::thread([&threads] { threads.serve(); }).detach();
    threads.wake.notify_one();
}

std::future<void> start_on_lasting_thread(std::function<void()> task)
{
    // std::function needs a copyable callable and packaged_task only moves, hence the shared
    // pointer.
    auto job = std::make_shared<std::packaged_task<void()>>(std::move(task));
    std::future<void> done = job->get_future();
    run_on_lasting_thread([job] { (*job)(); });
    return done;
}

}  // namespace vantorel
