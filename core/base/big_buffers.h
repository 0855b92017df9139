#pragma once
// Page-sized buffers (tens of megabytes each) are made and dropped once per sheet, on worker
// threads. glibc's malloc raises its mmap threshold after the first such buffer is freed and
// then keeps later ones in per-thread arenas, which it seldom gives back: a long N-up or poster
// job would grow by the arena count times a few pages. Fixing the threshold keeps every large
// buffer mapped on its own and returned when freed, so peak memory stays that of one sheet.
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vantorel {

inline void return_large_buffers_to_system()
{
#if defined(__GLIBC__)
    static const bool done = [] { return mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024) == 1; }();
    (void)done;
#endif
}

// Hands the free memory of every arena back to the system. The large buffers above are mapped
// on their own, but the smaller ones of a sheet (decoded designs, fitted copies, resampler rows)
// come from the arenas of whichever threads made them, and over hundreds of sheets the arenas'
// free space grows with them. Once per sheet of a long job, a few milliseconds.
inline void release_free_memory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace vantorel
