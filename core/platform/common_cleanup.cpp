// SPDX-License-Identifier: AGPL-3.0-or-later
// The list of temporary files the signal handlers remove. It is read from a signal handler, so it
// is a fixed table of slots with lock-free states: no allocation, no lock.
#include "core/platform/cleanup_list.h"
#include "core/platform/platform.h"

#include <atomic>
#include <cstring>

namespace vantorel::platform {

namespace {

enum SlotState : int { FREE = 0, FILLING = 1, LISTED = 2 };

struct Slot
{
    std::atomic<int> state{FREE};
    char path[4096];
};

// A run holds a handful of temporary files at once (an output being written, a print file).
constexpr int SLOT_COUNT = 64;
Slot slots[SLOT_COUNT];

}  // namespace

int track_temporary_file(const std::string& path)
{
    if (path.empty() || path.size() >= sizeof slots[0].path)
        return -1;
    for (int i = 0; i < SLOT_COUNT; ++i) {
        int expected = FREE;
        if (!slots[i].state.compare_exchange_strong(expected, FILLING, std::memory_order_acquire))
            continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].state.store(LISTED, std::memory_order_release);
        return i;
    }
    return -1;
}

void untrack_temporary_file(int token)
{
    if (token >= 0 && token < SLOT_COUNT)
        slots[token].state.store(FREE, std::memory_order_release);
}

void for_each_tracked_file(void (*use)(const char* path))
{
    for (Slot& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == LISTED)
            use(slot.path);
}

}  // namespace vantorel::platform
