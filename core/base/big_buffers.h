#pragma once
// Page-sized buffers (tens of megabytes each) are made and dropped once per sheet, on worker
// threads. glibc's malloc raises its mmap threshold after the first such buffer is freed and
// then keeps later ones in per-thread arenas, which it seldom gives back: a long N-up or poster
// job would grow by the arena count times a few pages. Fixing the threshold keeps every large
// buffer mapped on its own and returned when freed, so peak memory stays that of one sheet.
//
// The smaller buffers of a sheet (a decoded keychain or coaster design, a fitted copy) stay below
// the threshold, and every fresh worker thread may open another arena (up to eight per core)
// whose free space serves no other thread: over 150 multi-design sheets the peak crept up by a
// hundred megabytes. Two arenas are enough for this work (measured no slower) and keep it flat.
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vantorel {

inline void return_large_buffers_to_system()
{
#if defined(__GLIBC__)
    static const bool done = [] {
        return mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024) == 1 && mallopt(M_ARENA_MAX, 2) == 1;
    }();
    (void)done;
#endif
}

}  // namespace vantorel
