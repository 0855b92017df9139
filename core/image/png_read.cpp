// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/image/png_read.h"

#include "core/base/errors.h"

#include <zlib.h>
#ifdef VANTOREL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <cstring>

namespace vantorel {

namespace {

using u8 = unsigned char;

// PNG integers are big-endian. The bytes are read as unsigned because a plain char of 0x80 or more
// may be negative and would smear its sign over the higher bits.
std::uint32_t get_u32(const char* p)
{
    const auto* q = reinterpret_cast<const u8*>(p);
    return (std::uint32_t(q[0]) << 24) | (std::uint32_t(q[1]) << 16) | (std::uint32_t(q[2]) << 8) | q[3];
}

}  // namespace

std::uint32_t png_crc32(std::uint32_t crc, const void* data, std::size_t size)
{
#ifdef VANTOREL_HAVE_LIBDEFLATE
    return libdeflate_crc32(crc, data, size);
#else
    return std::uint32_t(crc32_z(crc, static_cast<const Bytef*>(data), size));
#endif
}

std::size_t PngView::idat_size() const
{
    std::size_t n = 0;
    for (const Span& s : idat)
        n += s.size;
    return n;
}

// Walks the chunks in file order, checking each CRC before its data is used. The idat spans point
// into `bytes`, so that array must outlive the view unchanged.
PngView parse_png(const QByteArray& bytes, const std::string& what)
{
    auto fail = [&](const std::string& problem) { throw ImageError(what + ": " + problem); };
    const char* p = bytes.constData();
    const std::size_t size = std::size_t(bytes.size());
    if (size < 8 || std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) != 0)
        fail("not a PNG file");
    PngView view;
    bool have_header = false, have_end = false;
    std::size_t pos = 8;
    while (pos < size && !have_end) {
        // Length, type and CRC take 12 bytes even around empty data; with them present, the
        // subtraction in the next check cannot wrap.
        if (size - pos < 12)
            fail("truncated chunk");
        const std::uint32_t length = get_u32(p + pos);
        const char* type = p + pos + 4;
        // The upper limit is PNG's own and also keeps length + 4 below from wrapping in 32 bits.
        if (length > 0x7fffffffu || size - pos - 12 < length)
            fail("truncated chunk");
        const char* data = type + 4;
        if (png_crc32(0, type, length + 4) != get_u32(data + length))
            fail("damaged chunk (CRC mismatch)");
        const std::string name(type, 4);
        if (!have_header && name != "IHDR")
            fail("IHDR is not the first chunk");
        if (name == "IHDR") {
            if (have_header || length != 13)
                fail("bad IHDR");
            // A size above 0x7fffffff turns negative here and is refused below.
            view.width = int(get_u32(data));
            view.height = int(get_u32(data + 4));
            view.bit_depth = u8(data[8]);
            view.color_type = u8(data[9]);
            view.interlace = u8(data[12]);
            if (view.width <= 0 || view.height <= 0)
                fail("bad image size");
            have_header = true;
        } else if (name == "pHYs" && length == 9 && data[8] == 1) {
            // Pixels per metre to DPI: 11811 * 0.0254 = 299.9994.
            view.dpi_x = get_u32(data) * 0.0254;
            view.dpi_y = get_u32(data + 4) * 0.0254;
        } else if (name == "IDAT") {
            // Joined in this order, the pieces form one zlib stream.
            view.idat.push_back({data, length});
        } else if (name == "IEND") {
            // Ends the loop, so bytes after IEND are ignored.
            have_end = true;
        }
        pos += 12 + length;
    }
    if (!have_header || !have_end)
        fail("truncated file");
    if (view.idat.empty())
        fail("no image data");
    return view;
}

}  // namespace vantorel
