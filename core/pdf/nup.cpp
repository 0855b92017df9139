// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/pdf/nup.h"

#include "core/base/big_buffers.h"
#include "core/base/errors.h"
#include "core/image/raster.h"
#include "core/image/resample.h"
#include "core/pdf/pdf_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace vantorel {

namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The size of a rendered page fitted inside cell_w x cell_h keeping its aspect ratio (enlarging
// too), halves rounded to even.
QSize fitted_size(QSize page, int cell_w, int cell_h)
{
    const double page_ratio = double(page.width()) / page.height();
    const double cell_ratio = double(cell_w) / cell_h;
    int w = cell_w, h = cell_h;
    if (page_ratio > cell_ratio)
        h = int(std::max<std::int64_t>(
            1, round_half_even(double(page.height()) / page.width() * cell_w)));
    else
        w = int(std::max<std::int64_t>(
            1, round_half_even(double(page.width()) / page.height() * cell_h)));
    return {w, h};
}

}  // namespace

std::pair<int, int> compute_grid(int n)
{
    if (n < 1)
        throw std::invalid_argument("compute_grid: at least one page per sheet");
    // In 64 bits: the square of the column count passes INT_MAX for n near it.
    std::int64_t cols = std::int64_t(std::sqrt(double(n)));
    while (cols * cols < n)
        ++cols;
    const std::int64_t rows = (n + cols - 1) / cols;
    return {int(rows), int(cols)};
}

CellGeometry _cell_geometry(int n_per_sheet, double sheet_width_cm, double sheet_height_cm,
                            int dpi, double margin_cm, double spacing_cm)
{
    // Whole pixels must fit an int: refuse sizes no printer could take before converting.
    constexpr double MAX_SHEET_PX = 1 << 30;
    if (!(sheet_width_cm / 2.54 * dpi < MAX_SHEET_PX) || !(sheet_height_cm / 2.54 * dpi < MAX_SHEET_PX))
        throw VantorelError(ErrorKind::SizeTooLarge, QString(), "the sheet is too large");
    CellGeometry g;
    std::tie(g.rows, g.cols) = compute_grid(n_per_sheet);
    g.w_px = cm_to_px(sheet_width_cm, dpi);
    g.h_px = cm_to_px(sheet_height_cm, dpi);
    g.margin_px = cm_to_px(margin_cm, dpi);
    g.spacing_px = cm_to_px(spacing_cm, dpi);
    // In 64 bits: with tens of thousands of columns the gaps alone pass INT_MAX.
    const std::int64_t usable_w = std::int64_t(g.w_px) - 2 * std::int64_t(g.margin_px);
    const std::int64_t usable_h = std::int64_t(g.h_px) - 2 * std::int64_t(g.margin_px);
    const std::int64_t gaps_w = std::int64_t(g.cols - 1) * g.spacing_px;
    const std::int64_t gaps_h = std::int64_t(g.rows - 1) * g.spacing_px;
    g.cell_w = int(std::max<std::int64_t>(1, floor_div(usable_w - gaps_w, g.cols)));
    g.cell_h = int(std::max<std::int64_t>(1, floor_div(usable_h - gaps_h, g.rows)));
    return g;
}

namespace {

// Pages rendered at once for one sheet: each holds a full-resolution page (26 MB for A4 at
// 300 DPI) while it renders, so this bounds the sheet's memory; the sheet's other work (the
// resampling, the encoding of the sheet before) spreads over every core anyway.
constexpr int PAGES_RENDERED_AT_ONCE = 4;

QImage compose_sheet_with(PdfRenderer& renderer, const QString& pdf_path,
                          const std::vector<int>& page_indices_chunk, const NupSheet& layout)
{
    // The grid follows n_per_sheet, not the chunk, so a short last sheet keeps the same cells.
    const CellGeometry g = _cell_geometry(layout.n_per_sheet, layout.sheet_width_cm,
                                          layout.sheet_height_cm, layout.dpi, layout.margin_cm,
                                          layout.spacing_cm);
    if (g.w_px <= 0 || g.h_px <= 0)
        throw VantorelError(ErrorKind::SizeTooSmall, QString(), "the sheet size comes to zero pixels");
    if (std::int64_t(page_indices_chunk.size()) > std::int64_t(g.rows) * g.cols)
        throw std::invalid_argument("compose_nup_sheet_for_indices: more pages than cells");
    QImage sheet = new_big_image(g.w_px, g.h_px, QImage::Format_RGB888);
    if (sheet.isNull())
        throw out_of_memory_error("an N-up sheet", g.w_px, g.h_px, layout.sheet_width_cm,
                                  layout.sheet_height_cm, layout.dpi, pdf_path);
    sheet.fill(Qt::white);
    // Taken once: workers write disjoint cells through it, without locking and without touching
    // the image object itself.
    const RasterView pixels(sheet);

    // Each page is fitted as soon as it is rendered, so a worker holds one full-resolution page
    // at a time; the cells are disjoint, so workers paste without locking.
    // A page's pixels or its fitting short of memory, on whichever worker: told with the sheet and
    // the document.
    naming_out_of_memory("an N-up sheet", g.w_px, g.h_px, layout.sheet_width_cm,
                         layout.sheet_height_cm, layout.dpi, pdf_path, [&] {
    renderer.render_pages_each(page_indices_chunk, layout.dpi, [&](std::size_t i, QImage page) {
        const QSize fit = fitted_size(page.size(), g.cell_w, g.cell_h);
        const int r = int(i) / g.cols, c = int(i) % g.cols;
        int cell_x = g.margin_px + c * (g.cell_w + g.spacing_px);
        const int cell_y = g.margin_px + r * (g.cell_h + g.spacing_px);
        QPoint at(cell_x + (g.cell_w - fit.width()) / 2, cell_y + (g.cell_h - fit.height()) / 2);
        if (layout.mirror) {
            // Mirrored about the sheet's middle: exactly the unmirrored sheet read right to left.
            cell_x = g.w_px - (cell_x + g.cell_w);
            at.setX(g.w_px - (at.x() + fit.width()));
        }
        // Resampled straight into its cell: no fitted copy of the page is made.
        if (fit == page.size())
            paste(pixels, layout.mirror ? page.mirrored(true, false) : page, at);
        else
            resample_into(page, CropBox{0.0, 0.0, double(page.width()), double(page.height())},
                          fit.width(), fit.height(), layout.mirror, pixels, at);
        if (layout.draw_cut_guides)
            draw_outline(pixels, QRect(cell_x, cell_y, g.cell_w, g.cell_h), layout.guide_color,
                         layout.guide_width_px);
    }, PAGES_RENDERED_AT_ONCE, QSize(g.cell_w, g.cell_h));
    });
    return sheet;
}

}  // namespace

QImage compose_nup_sheet_for_indices(const QString& pdf_path,
                                     const std::vector<int>& page_indices_chunk,
                                     const NupSheet& layout)
{
    // The sheet's geometry is checked before the document is opened.
    (void)_cell_geometry(layout.n_per_sheet, layout.sheet_width_cm, layout.sheet_height_cm,
                         layout.dpi, layout.margin_cm, layout.spacing_cm);
    PdfRenderer renderer(pdf_path);
    return compose_sheet_with(renderer, pdf_path, page_indices_chunk, layout);
}

int count_nup_sheets_for_pages(const std::vector<int>& page_indices, int n_per_sheet)
{
    if (n_per_sheet < 1)
        throw std::invalid_argument("count_nup_sheets_for_pages: at least one page per sheet");
    return int((std::int64_t(page_indices.size()) + n_per_sheet - 1) / n_per_sheet);
}

namespace {

// Entries [sheet_index * n, sheet_index * n + n) of the list, clamped to it.
std::vector<int> sheet_chunk(const std::vector<int>& page_indices, int sheet_index, int n_per_sheet)
{
    if (n_per_sheet < 1)
        throw std::invalid_argument("compose_nup_sheet_at_for_pages: at least one page per sheet");
    const std::int64_t size = std::int64_t(page_indices.size());
    const std::int64_t begin = std::clamp<std::int64_t>(std::int64_t(sheet_index) * n_per_sheet, 0, size);
    const std::int64_t end = std::min(size, begin + n_per_sheet);
    return std::vector<int>(page_indices.begin() + begin, page_indices.begin() + end);
}

}  // namespace

QImage compose_nup_sheet_at_for_pages(const QString& pdf_path, const std::vector<int>& page_indices,
                                      int sheet_index, const NupSheet& layout)
{
    return compose_nup_sheet_for_indices(
        pdf_path, sheet_chunk(page_indices, sheet_index, layout.n_per_sheet), layout);
}

ImageProducer iter_nup_sheets_for_pages(const QString& pdf_path, std::vector<int> page_indices,
                                        const NupSheet& layout)
{
    struct State
    {
        std::vector<int> pages;
        int total = 0;
        int next = 0;
        std::unique_ptr<PdfRenderer> renderer;   // opened at the first sheet, for the whole job
    };
    auto state = std::make_shared<State>();
    state->total = count_nup_sheets_for_pages(page_indices, layout.n_per_sheet);
    state->pages = std::move(page_indices);
    return [=]() -> std::optional<QImage> {
        if (state->next >= state->total)
            return std::nullopt;
        const int index = state->next;
        // A failed sheet ends the sequence: the sheets after it are not attempted.
        state->next = state->total;
        // One document for every sheet: a file replaced or rewritten during the job must not
        // give a PDF whose first sheets come from one document and the rest from another.
        if (!state->renderer) {
            (void)_cell_geometry(layout.n_per_sheet, layout.sheet_width_cm, layout.sheet_height_cm,
                                 layout.dpi, layout.margin_cm, layout.spacing_cm);
            state->renderer = std::make_unique<PdfRenderer>(pdf_path);
        }
        QImage sheet = compose_sheet_with(
            *state->renderer, pdf_path, sheet_chunk(state->pages, index, layout.n_per_sheet), layout);
        state->renderer->check_unchanged();
        state->next = index + 1;
        if (state->next == state->total)
            state->renderer.reset();   // the file is free once the last sheet is made
        return sheet;
    };
}

}  // namespace vantorel
