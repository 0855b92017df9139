// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/base/big_buffers.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vantorel {

namespace {

// Smaller images come and go with malloc's own reuse.
constexpr std::size_t BIG_IMAGE_BYTES = std::size_t(4) << 20;
constexpr std::size_t PAGE_BYTES = 4096;
// Free blocks kept for the next sheets. A job cycles through a few kinds (sheet, page, the
// resampler's rows); this holds a couple of each, and is the most a job's memory exceeds what
// it really holds at once. More saved little time and cost its full size in peak memory.
constexpr std::size_t MOST_KEPT_BYTES = std::size_t(64) << 20;
// Ahead of the pixels: the block's size, on a cache line of its own.
constexpr std::size_t HEADER_BYTES = 64;

struct Block
{
    void* start;
    std::size_t bytes;
};

class BlockCache
{
public:
    // A block of at least `bytes`: the smallest kept one that is no more than twice as large
    // (a sheet's block serves a sheet, not a tile), else a new one.
    Block take(std::size_t bytes)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            std::size_t best = kept_.size();
            for (std::size_t i = 0; i < kept_.size(); ++i) {
                const std::size_t b = kept_[i].bytes;
                if (b >= bytes && b / 2 <= bytes && (best == kept_.size() || b < kept_[best].bytes))
                    best = i;
            }
            if (best < kept_.size()) {
                const Block block = kept_[best];
                kept_.erase(kept_.begin() + std::ptrdiff_t(best));
                kept_bytes_ -= block.bytes;
                return block;
            }
        }
        // Whole pages: malloc maps a block this large on its own (see
        // return_large_buffers_to_system), so freeing it gives it back to the system.
        const std::size_t size = (bytes + PAGE_BYTES - 1) / PAGE_BYTES * PAGE_BYTES;
        return {std::malloc(size), size};
    }

    // Keeps the block for reuse, dropping the oldest kept ones beyond the bound.
    void give_back(Block block)
    {
        std::vector<Block> dropped;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            kept_.push_back(block);
            kept_bytes_ += block.bytes;
            while (kept_bytes_ > MOST_KEPT_BYTES) {
                dropped.push_back(kept_.front());
                kept_bytes_ -= kept_.front().bytes;
                kept_.erase(kept_.begin());
            }
        }
        for (const Block& b : dropped)
            std::free(b.start);   // unmapped outside the lock
    }

    std::size_t kept_bytes()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return kept_bytes_;
    }

private:
    std::mutex mutex_;
    std::vector<Block> kept_;   // oldest first
    std::size_t kept_bytes_ = 0;
};

// Never destroyed: images may be dropped while the process's statics are being torn down.
BlockCache& cache()
{
    static BlockCache* c = new BlockCache;
    return *c;
}

void release_image_block(void* info)
{
    auto* header = static_cast<std::size_t*>(info);
    cache().give_back({info, *header});
}

}  // namespace

void return_large_buffers_to_system()
{
#if defined(__GLIBC__)
    static const bool done = [] { return mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024) == 1; }();
    (void)done;
#endif
}

void share_worker_arenas()
{
#if defined(__GLIBC__)
    static const bool done = [] { return mallopt(M_ARENA_MAX, 2) == 1; }();
    (void)done;
#endif
}

void return_freed_memory_to_system()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

QImage new_big_image(int w, int h, QImage::Format format)
{
    return_large_buffers_to_system();
    if (w <= 0 || h <= 0)
        return QImage(w, h, format);
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Qt's own row length: whole 32-bit words.
    const std::size_t bytes_per_line = (std::size_t(w) * std::size_t(depth) + 31) / 32 * 4;
    const std::size_t bytes = bytes_per_line * std::size_t(h);
    if (bytes < BIG_IMAGE_BYTES || depth == 0 || bytes_per_line > std::size_t(1) << 31)
        return QImage(w, h, format);
    const Block block = cache().take(HEADER_BYTES + bytes);
    if (!block.start)
        return QImage(w, h, format);   // the ordinary way, which reports a shortage as null
    *static_cast<std::size_t*>(block.start) = block.bytes;
    auto* pixels = static_cast<uchar*>(block.start) + HEADER_BYTES;
    return QImage(pixels, w, h, qsizetype(bytes_per_line), format, release_image_block, block.start);
}

std::size_t kept_big_block_bytes()
{
    return cache().kept_bytes();
}

}  // namespace vantorel
