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

// The smaller buffers of a multi-design sheet (a decoded keychain or coaster design, a fitted
// copy) stay below that threshold, and every fresh worker thread may open another arena (up to
// eight per core) whose free space serves no other thread: 150 sheets peaked some 50 MB above
// 11. Two arenas are enough for that work (measured no slower) and keep it within 20 MB.
inline void share_worker_arenas()
{
#if defined(__GLIBC__)
    static const bool done = [] { return mallopt(M_ARENA_MAX, 2) == 1; }();
    (void)done;
#endif
}

// Gives the heap's free pages back to the system, in every thread's arena. For after a burst of
// many small images made on worker threads and then dropped (a document's thumbnails, once they
// have become the list's icons): glibc would keep that memory in the arenas for the rest of the
// run, under whatever comes next.
inline void return_freed_memory_to_system()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace vantorel
