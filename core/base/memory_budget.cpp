// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/base/memory_budget.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace vantorel {

namespace {

// Counts the bytes reserved across the process under one mutex and makes a thread's first
// reservation wait for room.
std::mutex budget_mutex;
std::condition_variable budget_freed;
std::int64_t held_bytes = 0;
// Lowered on the destroying thread, so a reservation must end on the thread that made it.
thread_local int shares_on_this_thread = 0;

}  // namespace

MemoryReservation::MemoryReservation(std::int64_t bytes) : bytes_(std::max<std::int64_t>(bytes, 0))
{
    std::unique_lock<std::mutex> lock(budget_mutex);
    if (shares_on_this_thread == 0) {
        // With 400 MB held, a request for 200 MB waits, since 600 exceeds 512.
        budget_freed.wait(lock, [&] {
            return held_bytes == 0 || held_bytes + bytes_ <= DECODE_BUDGET_BYTES;
        });
    }
    held_bytes += bytes_;
    ++shares_on_this_thread;
}

MemoryReservation::~MemoryReservation()
{
    {
        const std::lock_guard<std::mutex> lock(budget_mutex);
        held_bytes -= bytes_;
        --shares_on_this_thread;
    }
    // Waiters need different amounts, so each rechecks.
    budget_freed.notify_all();
}

std::int64_t reserved_decode_bytes()
{
    const std::lock_guard<std::mutex> lock(budget_mutex);
    return held_bytes;
}

}  // namespace vantorel
