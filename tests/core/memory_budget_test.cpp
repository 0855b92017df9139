// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/base/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

using namespace vantorel;

namespace {

// Holds reservations on one or two threads and compares the shared total from
// reserved_decode_bytes() with the budget; each test ends by checking that destroying them brings
// it back to zero.
constexpr std::int64_t MB = std::int64_t(1) << 20;

}  // namespace

TEST(MemoryBudget, SharesThatWouldPassTheBudgetTogetherWaitForEachOther)
{
    // Leaves 100 MB free, too little for the 200 MB asked for below; the optional lets reset()
    // give the share back mid-test.
    std::optional<MemoryReservation> first(std::in_place, DECODE_BUDGET_BYTES - 100 * MB);
    std::atomic<bool> second_held{false};
    std::promise<void> release;
    std::thread other([&] {
        const MemoryReservation second(200 * MB);
        second_held = true;
        EXPECT_LE(reserved_decode_bytes(), DECODE_BUDGET_BYTES);
        // Keeps the 200 MB held until the main thread has read the total.
        release.get_future().wait();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(second_held);   // would pass the budget: still waiting
    first.reset();
    while (!second_held)
        std::this_thread::yield();
    EXPECT_EQ(reserved_decode_bytes(), 200 * MB);
    release.set_value();
    // The second share is destroyed as the thread's lambda returns, so zero is certain only after
    // the join.
    other.join();
    EXPECT_EQ(reserved_decode_bytes(), 0);
}

TEST(MemoryBudget, AShareLargerThanTheBudgetRunsAloneAndAThreadNeverWaitsForItself)
{
    {
        const MemoryReservation alone(2 * DECODE_BUDGET_BYTES);   // nothing else held: granted
        const MemoryReservation nested(DECODE_BUDGET_BYTES);      // this thread holds one: granted
        EXPECT_EQ(reserved_decode_bytes(), 3 * DECODE_BUDGET_BYTES);
    }
    EXPECT_EQ(reserved_decode_bytes(), 0);
}
