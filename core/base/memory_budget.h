// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The memory that design images decoded whole may hold at once, across every thread of the
// process. A job's peak is its sheets plus its decoded sources; the sheets are bounded by their
// size, the sources by this. A small file can claim a quarter of a gigapixel (a 35-byte GIF, a
// 1 KB run-length BMP), and a gang job decodes several designs side by side: counted here, their
// pixels and every full-size copy made of them (a conversion, a turn) stay within the budget.
#include <cstdint>

namespace vantorel {

// What decoded sources may hold at once. With the sheets, the encoder and the program itself
// the process stays under 1 GB.
constexpr std::int64_t DECODE_BUDGET_BYTES = std::int64_t(512) << 20;

// A share of the budget, held from construction to destruction. Construction waits while the
// shares already held would leave too little; a share larger than the whole budget waits until
// nothing else is held and then runs alone. A thread that holds a share already is never made
// to wait for a second (it might be waiting for itself). Safe from any thread.
class MemoryReservation
{
public:
    explicit MemoryReservation(std::int64_t bytes);
    ~MemoryReservation();
    MemoryReservation(const MemoryReservation&) = delete;
    MemoryReservation& operator=(const MemoryReservation&) = delete;

private:
    std::int64_t bytes_;
};

// The bytes held by reservations now (for tests).
std::int64_t reserved_decode_bytes();

}  // namespace vantorel
