// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Large pixel buffers: pages, sheets and the resampler's rows, tens of megabytes each, made and
// dropped once per sheet on worker threads.
//
// Two costs come with them. The system maps every new buffer page by page, zeroing each as it
// is first touched: a 300 DPI A4 sheet is 6000 page faults, and unmapping it again interrupts
// every core running the process to flush its address cache. And glibc's malloc, left alone,
// raises its mmap threshold after the first large buffer is freed and then keeps later ones in
// per-thread arenas it seldom gives back, so a long job grows by the arena count times a sheet.
// Big images therefore live in blocks of their own, which are kept for the next sheet when
// dropped, up to a bound: memory stays that of the sheets in flight however long the job, and
// the pages are mapped once. (Huge pages were tried for these blocks and cost more than they
// saved: the system's compaction to find them outweighed the faults they spared.)
#include <QImage>

#include <cstddef>

namespace vantorel {

// Fixes glibc's mmap threshold, so that large buffers malloc still makes (compressed pages, a
// decoder's rows) are mapped on their own and returned when freed. Cheap after the first call.
void return_large_buffers_to_system();

// An image as QImage(w, h, format) makes it (pixels uninitialised, null when memory is short),
// whose pixels live in a recycled big block when it is large. The block goes back to be reused
// once the last copy of the image is gone (a copy that is written to detaches into ordinary
// memory as any QImage does). Safe from any thread.
QImage new_big_image(int w, int h, QImage::Format format);

// Free big blocks kept for reuse, in bytes (for tests and benchmarks).
std::size_t kept_big_block_bytes();

// The smaller buffers of a multi-design sheet (a decoded keychain or coaster design, a fitted
// copy) stay below the mmap threshold, and every fresh worker thread may open another arena (up
// to eight per core) whose free space serves no other thread: 150 sheets peaked some 50 MB above
// 11. Two arenas are enough for that work (measured no slower) and keep it within 20 MB.
void share_worker_arenas();

// Gives the heap's free pages back to the system, in every thread's arena. For after a burst of
// many small images made on worker threads and then dropped (a document's thumbnails, once they
// have become the list's icons): glibc would keep that memory in the arenas for the rest of the
// run, under whatever comes next.
void return_freed_memory_to_system();

}  // namespace vantorel
