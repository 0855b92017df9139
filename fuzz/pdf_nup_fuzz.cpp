// SPDX-License-Identifier: AGPL-3.0-or-later
// PDF documents through the page count and one N-up sheet of their first pages: every failure
// is a PdfError (or the sheet's own VantorelError), the page count is never more than the file
// can hold, and the sheet has the size asked for.
#include "core/base/errors.h"
#include "core/pdf/nup.h"
#include "core/pdf/pdf_render.h"
#include "fuzz/fuzz_support.h"

using namespace vantorel;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzz::write_input(data, size, "document.pdf");
    int pages = 0;
    try {
        pages = get_pdf_page_count(path);
    } catch (const PdfError&) {
        return 0;
    }
    // Every page of a page tree is an object of its own, some bytes long at the least.
    if (pages < 0 || std::size_t(pages) > size)
        __builtin_trap();
    std::vector<int> first;
    for (int i = 0; i < std::min(pages, 4); ++i)
        first.push_back(i);
    if (first.empty())
        return 0;
    try {
        NupSheet layout;
        layout.n_per_sheet = 4;
        layout.sheet_width_cm = 8.0;
        layout.sheet_height_cm = 8.0;
        layout.dpi = 30;
        const QImage sheet = compose_nup_sheet_for_indices(path, first, layout);
        if (sheet.width() != cm_to_px(8.0, 30) || sheet.height() != cm_to_px(8.0, 30))
            __builtin_trap();
    } catch (const VantorelError&) {
    }
    return 0;
}
