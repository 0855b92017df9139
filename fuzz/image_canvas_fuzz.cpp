// SPDX-License-Identifier: AGPL-3.0-or-later
// Design images of any kind (PNG, JPEG, TIFF, BMP, GIF...) through the header reader and the
// canvas at print and preview resolution: every failure is an ImageError, every canvas has the
// size asked for.
#include "core/base/errors.h"
#include "core/image/canvas.h"
#include "core/image/image_io.h"
#include "fuzz/fuzz_support.h"

using namespace vantorel;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // No extension: the readers go by the contents, as they must for a misnamed file.
    const QString path = fuzz::write_input(data, size, "design");
    QSize header;
    try {
        header = read_image_size(path);
    } catch (const ImageError&) {
        return 0;   // every command reads the header first and stops here
    }
    // Huge images would only measure memory and time here (the reader's own limit is a
    // gigabyte), and a header can understate the picture: a 47-byte GIF whose frame lies off its
    // screen decodes to 114 megapixels. So the decoded size decides.
    if (qint64(header.width()) * header.height() > 4'000'000)
        return 0;
    try {
        const QImage decoded = load_image(path);
        if (qint64(decoded.width()) * decoded.height() > 4'000'000)
            return 0;
    } catch (const ImageError&) {
    }
    for (const int dpi : {300, 40}) {   // print, and preview (decoded at reduced scale)
        try {
            const QImage canvas = prepare_canvas(path, 1.5, 1.0, true, dpi);
            if (canvas.width() != cm_to_px(1.5, dpi) || canvas.height() != cm_to_px(1.0, dpi))
                __builtin_trap();
        } catch (const ImageError&) {
        }
    }
    return 0;
}
