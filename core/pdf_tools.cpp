#include "core/pdf_tools.h"

#include "core/big_buffers.h"
#include "core/errors.h"
#include "core/parallel.h"
#include "core/resample.h"

#include <QFileInfo>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// MuPDF reports recoverable trouble (repaired xref tables, odd fonts) on stderr by default; the
// operator never sees a console, and the failures that matter come back as errors anyway.
void silent(void*, const char*) {}

struct DropContext
{
    void operator()(fz_context* ctx) const { fz_drop_context(ctx); }
};
using ContextPtr = std::unique_ptr<fz_context, DropContext>;

// A fresh context per call (and per worker thread): MuPDF contexts are not shared across threads
// without locking, and a private one leaves nothing behind between calls.
ContextPtr new_context(const QString& pdf_path)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        throw PdfError(pdf_path + ": cannot start the PDF renderer");
    fz_set_warning_callback(ctx, silent, nullptr);
    fz_set_error_callback(ctx, silent, nullptr);
    return ContextPtr(ctx);
}

struct DropDocument
{
    fz_context* ctx;
    void operator()(pdf_document* doc) const { pdf_drop_document(ctx, doc); }
};
using DocumentPtr = std::unique_ptr<pdf_document, DropDocument>;

struct DropPage
{
    fz_context* ctx;
    void operator()(fz_page* page) const { fz_drop_page(ctx, page); }
};
using PagePtr = std::unique_ptr<fz_page, DropPage>;

[[noreturn]] void throw_pdf_error(const QString& pdf_path, const char* message)
{
    throw PdfError(pdf_path + ": " + QString::fromUtf8(message));
}

// An open document with its page count. Destroyed (and so closed) on every path out.
struct OpenPdf
{
    ContextPtr ctx;
    DocumentPtr doc;
    int page_count = 0;
};

OpenPdf open_pdf(const QString& pdf_path)
{
    return_large_buffers_to_system();
    if (!QFileInfo(pdf_path).isFile())
        throw PdfError(pdf_path + ": no such file");
    OpenPdf pdf{new_context(pdf_path), DocumentPtr(nullptr, DropDocument{nullptr}), 0};
    fz_context* ctx = pdf.ctx.get();
    const QByteArray path_utf8 = pdf_path.toUtf8();
    const char* path_c = path_utf8.constData();

    // Only PDFs: MuPDF would happily open an image or an e-book through its other handlers.
    pdf_document* doc = nullptr;
    fz_var(doc);
    bool failed = false;
    fz_try(ctx) { doc = pdf_open_document(ctx, path_c); }
    fz_catch(ctx) { failed = true; }
    if (failed)
        throw_pdf_error(pdf_path, fz_caught_message(ctx));
    pdf.doc = DocumentPtr(doc, DropDocument{ctx});

    int needs_password = 0;
    fz_try(ctx) { needs_password = pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, ""); }
    fz_catch(ctx) { failed = true; }
    if (failed)
        throw_pdf_error(pdf_path, fz_caught_message(ctx));
    if (needs_password)
        throw PdfError(pdf_path + ": the PDF is protected by a password");

    int count = 0;
    fz_try(ctx) { count = pdf_count_pages(ctx, doc); }
    fz_catch(ctx) { failed = true; }
    if (failed)
        throw_pdf_error(pdf_path, fz_caught_message(ctx));
    pdf.page_count = count;
    return pdf;
}

// Renders page `index` through a uniform scale into an RGB image without alpha, annotations
// and form fields included, rounded to whole pixels as MuPDF rounds the scaled page box. With
// longer_side_px > 0 the scale instead brings the page's longer side to that many pixels.
QImage render_page(const OpenPdf& pdf, const QString& pdf_path, int index, float zoom,
                   int longer_side_px = 0)
{
    if (index < 0 || index >= pdf.page_count)
        throw PdfError(pdf_path + ": page " + QString::number(qint64(index) + 1)
                       + " is outside the document, which has " + QString::number(pdf.page_count)
                       + " pages");
    fz_context* ctx = pdf.ctx.get();
    fz_document* doc = &pdf.doc->super;

    fz_page* page = nullptr;
    fz_rect bounds = fz_empty_rect;
    fz_var(page);
    bool failed = false;
    fz_try(ctx)
    {
        page = fz_load_page(ctx, doc, index);
        bounds = fz_bound_page(ctx, page);
    }
    fz_catch(ctx) { failed = true; }
    const PagePtr page_owner(page, DropPage{ctx});
    if (failed)
        throw_pdf_error(pdf_path, fz_caught_message(ctx));

    if (longer_side_px > 0) {
        double longer = std::max(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0);
        if (longer == 0.0)
            longer = 1.0;
        zoom = float(longer_side_px / longer);
    }
    const fz_matrix ctm = fz_scale(zoom, zoom);
    const fz_irect bbox = fz_round_rect(fz_transform_rect(bounds, ctm));
    const int w = std::max(1, bbox.x1 - bbox.x0), h = std::max(1, bbox.y1 - bbox.y0);
    QImage image(w, h, QImage::Format_RGB888);
    if (image.isNull())
        throw PdfError(pdf_path + ": page " + QString::number(index + 1) + " is too large to render");
    image.fill(Qt::white);
    unsigned char* samples = image.bits();
    const int stride = int(image.bytesPerLine());

    // MuPDF draws straight into the image's rows.
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    fz_var(pix);
    fz_var(dev);
    fz_try(ctx)
    {
        pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), w, h, nullptr, 0, stride, samples);
        pix->x = bbox.x0;
        pix->y = bbox.y0;
        dev = fz_new_draw_device(ctx, ctm, pix);
        fz_run_page(ctx, page, dev, fz_identity, nullptr);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) { failed = true; }
    if (failed)
        throw_pdf_error(pdf_path, fz_caught_message(ctx));
    return image;
}

// Runs work(pdf, position) for every position in [0, n), spread over worker threads that each
// open the document with their own context. Joins before returning; the error of the earliest
// failing position is rethrown, so the caller sees the same error whatever the thread count.
template <typename Work>
void for_each_page_parallel(const QString& pdf_path, long n, Work&& work, int max_workers = 8)
{
    if (n <= 0)
        return;
    const int workers = std::clamp(worker_count(n, 1), 1, max_workers);
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(n));
    std::exception_ptr open_error;
    std::mutex open_error_mutex;
    auto run_chunk = [&](long begin, long end) {
        try {
            const OpenPdf pdf = open_pdf(pdf_path);
            for (long i = begin; i < end; ++i) {
                try {
                    work(pdf, i);
                } catch (...) {
                    errors[std::size_t(i)] = std::current_exception();
                    return;   // the earliest error of this chunk is the one that can matter
                }
            }
        } catch (...) {
            const std::lock_guard lock(open_error_mutex);
            if (!open_error)
                open_error = std::current_exception();
        }
    };
    if (workers == 1) {
        run_chunk(0, n);
    } else {
        std::vector<std::thread> threads;
        const long chunk = (n + workers - 1) / workers;
        for (long b = chunk; b < n; b += chunk)
            threads.emplace_back(run_chunk, b, std::min(n, b + chunk));
        run_chunk(0, std::min(n, chunk));
        for (std::thread& t : threads)
            t.join();
    }
    if (open_error)
        std::rethrow_exception(open_error);
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}

long floor_div(long a, long b)
{
    long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Fits a rendered page inside cell_w x cell_h keeping its aspect ratio (enlarging too).
QImage fit_to_cell(const QImage& page, int cell_w, int cell_h)
{
    const double page_ratio = double(page.width()) / page.height();
    const double cell_ratio = double(cell_w) / cell_h;
    int w = cell_w, h = cell_h;
    if (page_ratio > cell_ratio)
        h = int(std::max(1L, round_half_even(double(page.height()) / page.width() * cell_w)));
    else
        w = int(std::max(1L, round_half_even(double(page.width()) / page.height() * cell_h)));
    if (w == page.width() && h == page.height())
        return page;
    return resample(page, CropBox{0.0, 0.0, double(page.width()), double(page.height())}, w, h);
}

// The sheet's pixels as workers write them: disjoint cells, so no locking. (QImage::scanLine on
// a shared image object would touch its bookkeeping from every thread.)
struct SheetPixels
{
    uchar* bits;
    qsizetype bytes_per_line;
    int w, h;
    uchar* row(int y) const { return bits + y * bytes_per_line; }
};

// Opaque fill of the rectangle [x0, x1] x [y0, y1] (both ends included), clipped to the sheet.
void fill_rgb888(const SheetPixels& img, int x0, int y0, int x1, int y1, const QColor& color)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, img.w - 1);
    y1 = std::min(y1, img.h - 1);
    const uchar rgb[3] = {uchar(color.red()), uchar(color.green()), uchar(color.blue())};
    for (int y = y0; y <= y1; ++y) {
        uchar* row = img.row(y);
        for (int x = x0; x <= x1; ++x)
            std::memcpy(row + 3 * x, rgb, 3);
    }
}

void paste_rgb888(const SheetPixels& dst, const QImage& src, int x, int y)
{
    // Cells of a sheet too small for its margins and gaps fall partly or wholly off the sheet.
    const int w = std::min(src.width(), dst.w - x);
    if (w <= 0 || x < 0)
        return;
    for (int r = std::max(0, -y); r < src.height() && y + r < dst.h; ++r)
        std::memcpy(dst.row(y + r) + 3 * x, src.constScanLine(r), std::size_t(w) * 3);
}

}  // namespace

int get_pdf_page_count(const QString& pdf_path)
{
    return open_pdf(pdf_path).page_count;
}

std::vector<QImage> render_pdf_thumbnails(const QString& pdf_path, int max_dim)
{
    if (max_dim < 1)
        throw std::invalid_argument("render_pdf_thumbnails: max_dim must be positive");
    const int n = open_pdf(pdf_path).page_count;
    std::vector<QImage> thumbs(static_cast<std::size_t>(n));
    for_each_page_parallel(pdf_path, n, [&](const OpenPdf& pdf, long i) {
        thumbs[std::size_t(i)] = render_page(pdf, pdf_path, int(i), 1.0f, max_dim);
    });
    return thumbs;
}

std::pair<int, int> compute_grid(int n)
{
    if (n < 1)
        throw std::invalid_argument("compute_grid: at least one page per sheet");
    int cols = int(std::sqrt(double(n)));
    while (cols * cols < n)
        ++cols;
    const int rows = (n + cols - 1) / cols;
    return {rows, cols};
}

std::vector<QImage> _render_pages_by_indices(const QString& pdf_path,
                                             const std::vector<int>& page_indices, int dpi)
{
    std::vector<QImage> pages(page_indices.size());
    const float zoom = float(dpi / 72.0);
    for_each_page_parallel(pdf_path, long(page_indices.size()), [&](const OpenPdf& pdf, long i) {
        pages[std::size_t(i)] = render_page(pdf, pdf_path, page_indices[std::size_t(i)], zoom);
    });
    return pages;
}

CellGeometry _cell_geometry(int n_per_sheet, double sheet_width_cm, double sheet_height_cm,
                            int dpi, double margin_cm, double spacing_cm)
{
    // Whole pixels must fit an int: refuse sizes no printer could take before converting.
    constexpr double MAX_SHEET_PX = 1 << 30;
    if (!(sheet_width_cm / 2.54 * dpi < MAX_SHEET_PX) || !(sheet_height_cm / 2.54 * dpi < MAX_SHEET_PX))
        throw VantorelError("the sheet is too large");
    CellGeometry g;
    std::tie(g.rows, g.cols) = compute_grid(n_per_sheet);
    g.w_px = cm_to_px(sheet_width_cm, dpi);
    g.h_px = cm_to_px(sheet_height_cm, dpi);
    g.margin_px = cm_to_px(margin_cm, dpi);
    g.spacing_px = cm_to_px(spacing_cm, dpi);
    const long usable_w = long(g.w_px) - 2L * g.margin_px;
    const long usable_h = long(g.h_px) - 2L * g.margin_px;
    g.cell_w = int(std::max(1L, floor_div(usable_w - long(g.cols - 1) * g.spacing_px, g.cols)));
    g.cell_h = int(std::max(1L, floor_div(usable_h - long(g.rows - 1) * g.spacing_px, g.rows)));
    return g;
}

QImage compose_nup_sheet_for_indices(const QString& pdf_path,
                                     const std::vector<int>& page_indices_chunk, int n_per_sheet,
                                     double sheet_width_cm, double sheet_height_cm, int dpi,
                                     double margin_cm, double spacing_cm, bool draw_cut_guides,
                                     QColor guide_color, int guide_width_px)
{
    // The grid follows n_per_sheet, not the chunk, so a short last sheet keeps the same cells.
    const CellGeometry g = _cell_geometry(n_per_sheet, sheet_width_cm, sheet_height_cm, dpi,
                                          margin_cm, spacing_cm);
    if (g.w_px <= 0 || g.h_px <= 0)
        throw VantorelError("the sheet size comes to zero pixels");
    if (long(page_indices_chunk.size()) > long(g.rows) * g.cols)
        throw std::invalid_argument("compose_nup_sheet_for_indices: more pages than cells");
    QImage sheet(g.w_px, g.h_px, QImage::Format_RGB888);
    if (sheet.isNull())
        throw std::bad_alloc();
    sheet.fill(Qt::white);
    const SheetPixels pixels{sheet.bits(), sheet.bytesPerLine(), sheet.width(), sheet.height()};

    // Each page is fitted as soon as it is rendered, so a worker holds one full-resolution page
    // at a time; the cells are disjoint, so workers paste without locking.
    const float zoom = float(dpi / 72.0);
    for_each_page_parallel(pdf_path, long(page_indices_chunk.size()), [&](const OpenPdf& pdf, long i) {
        const QImage fitted = fit_to_cell(render_page(pdf, pdf_path, page_indices_chunk[std::size_t(i)], zoom),
                                          g.cell_w, g.cell_h);
        const int r = int(i / g.cols), c = int(i % g.cols);
        const int cell_x = g.margin_px + c * (g.cell_w + g.spacing_px);
        const int cell_y = g.margin_px + r * (g.cell_h + g.spacing_px);
        paste_rgb888(pixels, fitted, cell_x + (g.cell_w - fitted.width()) / 2,
                     cell_y + (g.cell_h - fitted.height()) / 2);
        if (draw_cut_guides && guide_width_px > 0) {
            // From the cell's first pixel to its last, the width growing inward.
            const int x1 = cell_x + g.cell_w - 1, y1 = cell_y + g.cell_h - 1, t = guide_width_px - 1;
            fill_rgb888(pixels, cell_x, cell_y, x1, cell_y + t, guide_color);
            fill_rgb888(pixels, cell_x, y1 - t, x1, y1, guide_color);
            fill_rgb888(pixels, cell_x, cell_y, cell_x + t, y1, guide_color);
            fill_rgb888(pixels, x1 - t, cell_y, x1, y1, guide_color);
        }
    }, 4);
    return sheet;
}

int count_nup_sheets_for_pages(const std::vector<int>& page_indices, int n_per_sheet)
{
    if (n_per_sheet < 1)
        throw std::invalid_argument("count_nup_sheets_for_pages: at least one page per sheet");
    return int((long(page_indices.size()) + n_per_sheet - 1) / n_per_sheet);
}

QImage compose_nup_sheet_at_for_pages(const QString& pdf_path, const std::vector<int>& page_indices,
                                      int sheet_index, int n_per_sheet, double sheet_width_cm,
                                      double sheet_height_cm, int dpi, double margin_cm,
                                      double spacing_cm, bool draw_cut_guides, QColor guide_color,
                                      int guide_width_px)
{
    if (n_per_sheet < 1)
        throw std::invalid_argument("compose_nup_sheet_at_for_pages: at least one page per sheet");
    const long size = long(page_indices.size());
    const long begin = std::clamp(long(sheet_index) * n_per_sheet, 0L, size);
    const long end = std::min(size, begin + n_per_sheet);
    const std::vector<int> chunk(page_indices.begin() + begin, page_indices.begin() + end);
    return compose_nup_sheet_for_indices(pdf_path, chunk, n_per_sheet, sheet_width_cm,
                                         sheet_height_cm, dpi, margin_cm, spacing_cm,
                                         draw_cut_guides, guide_color, guide_width_px);
}

ImageProducer iter_nup_sheets_for_pages(const QString& pdf_path, std::vector<int> page_indices,
                                        int n_per_sheet, double sheet_width_cm,
                                        double sheet_height_cm, int dpi, double margin_cm,
                                        double spacing_cm, bool draw_cut_guides,
                                        QColor guide_color, int guide_width_px)
{
    struct State
    {
        std::vector<int> pages;
        int total = 0;
        int next = 0;
    };
    auto state = std::make_shared<State>();
    state->total = count_nup_sheets_for_pages(page_indices, n_per_sheet);
    state->pages = std::move(page_indices);
    return [=]() -> std::optional<QImage> {
        if (state->next >= state->total)
            return std::nullopt;
        const int index = state->next;
        // A failed sheet ends the sequence: the sheets after it are not attempted.
        state->next = state->total;
        QImage sheet = compose_nup_sheet_at_for_pages(pdf_path, state->pages, index, n_per_sheet,
                                                      sheet_width_cm, sheet_height_cm, dpi,
                                                      margin_cm, spacing_cm, draw_cut_guides,
                                                      guide_color, guide_width_px);
        state->next = index + 1;
        return sheet;
    };
}
