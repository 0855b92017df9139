// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// PDF pages N to a printed sheet: an ordered page list laid out in a grid of equal cells, each
// page fitted whole. Memory is bounded by the sheet, not by the document: full resolution is
// spent only on the pages of the one sheet being composed. Sheets are Format_RGB888, white where
// nothing is drawn. Errors of the document surface as PdfError (see pdf_render.h).
#include "core/base/units.h"
#include "core/pdf/pdf_render.h"
#include "core/output/printing.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <utility>
#include <vector>

namespace vantorel {

// The layout of one sheet, in pixels at the sheet's resolution.
struct CellGeometry
{
    int rows = 1, cols = 1;           // grid shape
    int w_px = 0, h_px = 0;           // sheet size
    int margin_px = 0, spacing_px = 0;
    int cell_w = 1, cell_h = 1;       // one cell, never smaller than 1 x 1
    friend bool operator==(const CellGeometry&, const CellGeometry&) = default;
};

// (rows, cols): cols = ceil(sqrt(n)), rows = ceil(n / cols); never more rows than columns.
std::pair<int, int> compute_grid(int n);

// Public, whatever the leading underscore suggests: it is this function's established name.
CellGeometry _cell_geometry(int n_per_sheet, double sheet_width_cm, double sheet_height_cm,
                            int dpi, double margin_cm, double spacing_cm);

// What an N-up sheet is: how many pages it holds, its size and resolution, the free paper at
// its edges and between cells, and the cut guide around each used cell. The sheet size and the
// page count have no usable default: left unset they are refused.
struct NupSheet
{
    int n_per_sheet = 0;
    double sheet_width_cm = 0.0;
    double sheet_height_cm = 0.0;
    int dpi = DPI;
    double margin_cm = 0.3;
    double spacing_cm = 0.2;
    bool draw_cut_guides = true;
    QColor guide_color = QColor(0, 0, 0);
    int guide_width_px = 2;
    // The whole sheet mirrored left to right, for artwork printed onto transfer paper: every
    // cell at its mirrored place, its page mirrored in it.
    bool mirror = false;
};

// One sheet: the chunk's pages fill the grid of n_per_sheet row by row, each fitted to its cell
// (Lanczos, halves to even) and centred; with cut guides every used cell gets an outline
// guide_width_px wide growing inward. Unused cells stay blank.
QImage compose_nup_sheet_for_indices(const QString& pdf_path,
                                     const std::vector<int>& page_indices_chunk,
                                     const NupSheet& sheet);

// ceil(pages / n_per_sheet); 0 for an empty list.
int count_nup_sheets_for_pages(const std::vector<int>& page_indices, int n_per_sheet);

// The sheet holding entries [sheet_index * n, sheet_index * n + n) of the list; an index past
// the last sheet gives a blank sheet.
QImage compose_nup_sheet_at_for_pages(const QString& pdf_path, const std::vector<int>& page_indices,
                                      int sheet_index, const NupSheet& sheet);

// All sheets, first to last, each composed only when asked for (it opens the document, renders
// its chunk, composes and closes). Stopping early leaves the rest uncomposed; an error surfaces
// from the call that asks for the failing sheet. One thread at a time may ask (any thread).
ImageProducer iter_nup_sheets_for_pages(const QString& pdf_path, std::vector<int> page_indices,
                                        const NupSheet& sheet);

}  // namespace vantorel
