// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Reading back the PNGs the encoder writes: the PDF writer takes a page's compressed data as it
// is, so it needs the header fields and where the IDAT payloads lie, every chunk checked.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantorel {

// What the PDF writer needs of a PNG: its header fields and where its compressed data lies.
// The views point into the bytes given to parse_png, which must outlive them.
struct PngView
{
    int width = 0;
    int height = 0;
    int bit_depth = 0;
    int color_type = 0;   // 2 = RGB
    int interlace = 0;
    double dpi_x = 0.0;   // 0 when the file has no pHYs in metres
    double dpi_y = 0.0;
    struct Span { const char* data; std::size_t size; };
    std::vector<Span> idat;   // the IDAT payloads in file order: together one zlib stream
    std::size_t idat_size() const;
};

// Walks the chunks of a PNG file, checking signature, lengths and CRCs. Throws ImageError naming
// `what` for anything malformed.
PngView parse_png(const QByteArray& bytes, const std::string& what = "PNG");

// The CRC-32 of PNG chunks (and zlib's): crc continues a previous run, 0 to start one.
std::uint32_t png_crc32(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace vantorel
