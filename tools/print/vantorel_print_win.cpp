// SPDX-License-Identifier: AGPL-3.0-or-later
// The print tool on Windows where SumatraPDF is not installed: every page of the PDF rendered by
// MuPDF at the printer's own resolution and drawn pixel for pixel through the printer's driver,
// on a paper of the page's own size, from the paper's corner (platform::PrinterDocument). The
// page is rendered in bands of rows, so a long roll page at 1200 DPI needs no more memory than a
// few of its bands.
#include "tools/print/print_tool.h"

#include "core/platform/platform.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vantorel::print_tool {

namespace {

constexpr std::size_t BAND_BYTES = 32u << 20;   // one band of rendered rows

void quiet(void*, const char*) {}

struct ContextDeleter
{
    void operator()(fz_context* ctx) const { fz_drop_context(ctx); }
};

// One page, loaded with its display list: each band replays the list instead of the page.
struct LoadedPage
{
    fz_rect bounds{};               // in points, rotation applied
    fz_display_list* list = nullptr;
};

bool open_document(fz_context* ctx, const std::string& path, fz_document*& doc, int& count, std::string& problem)
{
    char message[256] = "";
    bool ok = true;
    fz_var(ok);
    fz_var(doc);
    fz_try(ctx)
    {
        // The PDF reader alone, as the core library opens PDFs (MuPDF takes the path as UTF-8
        // and opens it through the wide file API).
        doc = &pdf_open_document(ctx, path.c_str())->super;
        count = fz_count_pages(ctx, doc);
    }
    fz_catch(ctx)
    {
        ok = false;
        std::snprintf(message, sizeof message, "%s", fz_caught_message(ctx));
    }
    if (!ok)
        problem = message;
    return ok;
}

bool load_page(fz_context* ctx, fz_document* doc, int index, LoadedPage& loaded, std::string& problem)
{
    char message[256] = "";
    bool ok = true;
    fz_var(ok);
    fz_page* page = nullptr;
    fz_var(page);
    fz_try(ctx)
    {
        page = fz_load_page(ctx, doc, index);
        loaded.bounds = fz_bound_page(ctx, page);
        loaded.list = fz_new_display_list_from_page(ctx, page);
    }
    fz_always(ctx) { fz_drop_page(ctx, page); }
    fz_catch(ctx)
    {
        ok = false;
        std::snprintf(message, sizeof message, "%s", fz_caught_message(ctx));
    }
    if (!ok)
        problem = message;
    return ok;
}

// Renders the rows [y, y + rows) of the page through ctm into `samples`: blue, green, red on
// white, `stride` bytes a row.
bool render_band(fz_context* ctx, fz_display_list* list, fz_matrix ctm, unsigned char* samples, int width,
                 std::ptrdiff_t stride, int y, int rows, std::string& problem)
{
    char message[256] = "";
    bool ok = true;
    fz_var(ok);
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    fz_var(pix);
    fz_var(dev);
    fz_try(ctx)
    {
        pix = fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), width, rows, nullptr, 0, int(stride), samples);
        pix->x = 0;
        pix->y = y;
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_run_display_list(ctx, list, dev, ctm, fz_rect_from_irect(fz_pixmap_bbox(ctx, pix)), nullptr);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx)
    {
        ok = false;
        std::snprintf(message, sizeof message, "%s", fz_caught_message(ctx));
    }
    if (!ok)
        problem = message;
    return ok;
}

// Prints the page, returning false with `problem` set on a MuPDF failure; the printer's own
// failures throw platform::PlatformError.
bool print_page(fz_context* ctx, const LoadedPage& page, platform::PrinterDocument& printer, std::string& problem)
{
    const double width_pt = double(page.bounds.x1 - page.bounds.x0);
    const double height_pt = double(page.bounds.y1 - page.bounds.y0);
    const platform::PrinterDocument::Paper paper = printer.start_page(width_pt * 25.4 / 72.0, height_pt * 25.4 / 72.0);
    // The page's top-left corner at the origin, one device pixel per printer dot.
    const fz_matrix ctm = fz_concat(fz_translate(-page.bounds.x0, -page.bounds.y0),
                                    fz_scale(float(paper.dpi_x / 72.0), float(paper.dpi_y / 72.0)));
    const fz_irect box = fz_round_rect(fz_transform_rect(page.bounds, ctm));
    // What lies beyond the paper is not printed: the paper is at least the page's size but for
    // the last part of a dot.
    const int width = std::min(box.x1, paper.width_px), height = std::min(box.y1, paper.height_px);
    if (width <= 0 || height <= 0) {
        problem = "the page is empty";
        return false;
    }
    const std::ptrdiff_t stride = (std::ptrdiff_t(width) * 3 + 3) / 4 * 4;   // rows padded to 4 bytes
    const int band_rows = int(std::clamp<std::ptrdiff_t>(std::ptrdiff_t(BAND_BYTES) / stride, 1, height));
    std::vector<unsigned char> band(std::size_t(stride) * std::size_t(band_rows));
    for (int y = 0; y < height; y += band_rows) {
        const int rows = std::min(band_rows, height - y);
        if (!render_band(ctx, page.list, ctm, band.data(), width, stride, y, rows, problem))
            return false;
        printer.draw_rows(band.data(), width, rows, 0, y);
    }
    printer.end_page();
    return true;
}

// The job's title: the file's name without ".pdf". The job itself is the driver's output (under
// Wine PostScript), and a spooler that types a job by its title's extension (CUPS does) would
// take that output for a PDF.
std::string job_title(const std::string& path)
{
    std::string title = base_name(path);
    if (title.size() > 4) {
        std::string ext = title.substr(title.size() - 4);
        for (char& c : ext)
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (ext == ".pdf")
            title.resize(title.size() - 4);
    }
    return title;
}

}  // namespace

int print_file(const Arguments& args)
{
    std::unique_ptr<fz_context, ContextDeleter> ctx(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT));
    if (!ctx) {
        std::fprintf(stderr, "vantorel-print: out of memory\n");
        return EXIT_FAILED;
    }
    fz_set_warning_callback(ctx.get(), quiet, nullptr);
    fz_set_error_callback(ctx.get(), quiet, nullptr);

    fz_document* doc = nullptr;
    int count = 0;
    std::string problem;
    if (!open_document(ctx.get(), args.file, doc, count, problem) || count <= 0) {
        if (problem.empty())
            problem = "the document has no pages";
        fz_drop_document(ctx.get(), doc);
        std::fprintf(stderr, "vantorel-print: cannot read %s: %s\n", args.file.c_str(), problem.c_str());
        return EXIT_FAILED;
    }

    int status = 0;
    try {
        platform::PrinterDocument printer(args.printer, job_title(args.file));
        for (int i = 0; i < count && status == 0; ++i) {
            LoadedPage page;
            const bool ok = load_page(ctx.get(), doc, i, page, problem) && print_page(ctx.get(), page, printer, problem);
            fz_drop_display_list(ctx.get(), page.list);
            if (!ok) {
                std::fprintf(stderr, "vantorel-print: cannot print page %d of %s: %s\n", i + 1, args.file.c_str(),
                             problem.c_str());
                status = EXIT_FAILED;
            }
        }
        // A failed page abandons the whole job (the printer's destructor takes it back): a
        // partly printed job would pass for a whole one.
        if (status == 0)
            printer.finish();
    } catch (const platform::PlatformError& e) {
        std::fprintf(stderr, "vantorel-print: %s\n", e.what());
        status = EXIT_FAILED;
    }
    fz_drop_document(ctx.get(), doc);
    return status;
}

}  // namespace vantorel::print_tool
