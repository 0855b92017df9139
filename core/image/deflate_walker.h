// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// libdeflate compresses several times faster than zlib, and smaller, but only whole buffers
// into complete streams whose last block carries the final flag. The page's PNG is one zlib
// stream made of many such bands (png_encode.h), so every band but the last must end without
// that flag, on a byte boundary, the way zlib's sync flush ends a run. Finding a stream's last
// block means walking its blocks: the walker decodes the Huffman codes just far enough to step
// over every symbol, writing nothing.
#include <cstddef>

namespace vantorel {

// Turns the complete raw deflate stream in data[0, size) into one that continues: the final
// flag of its last block cleared, the bits past its end zeroed, then an empty stored block
// (the bytes of a sync flush) to end it on a byte boundary. `size` becomes the new length, at
// most 5 bytes more. data must be writable for 16 bytes past size (the walk reads whole words
// there; the bits beyond the stream are never taken as part of it). False, with data unchanged,
// for anything that is not a well-formed stream filling exactly `size` bytes.
bool end_deflate_stream_unfinished(unsigned char* data, std::size_t& size);

}  // namespace vantorel
