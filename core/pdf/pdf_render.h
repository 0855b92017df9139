// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Reading PDF documents through MuPDF: page count, thumbnails and pages rendered at a resolution.
//
// Stateless free functions. Every call opens the document itself and closes it on every path;
// nothing is shared between calls or threads. Every image here is Format_RGB888 without alpha.
// A file MuPDF cannot open or read (missing, not a PDF, damaged, password-protected) or a page
// index outside the document throws PdfError naming the file.
#include "core/base/units.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace vantorel {

// The pages the document really holds: a page count it claims beyond its page tree is not
// believed.
int get_pdf_page_count(const QString& pdf_path);

// One thumbnail per page in document order; the longer side of each is max_dim pixels (as
// MuPDF rounds the scaled page box), the shorter in proportion.
std::vector<QImage> render_pdf_thumbnails(const QString& pdf_path, int max_dim = 140);

// Public, whatever the leading underscore suggests: it is this function's established name.
// The listed pages rendered at dpi (points scaled by dpi / 72), in the listed order, with
// their annotations. Nothing outside the list is rendered.
std::vector<QImage> _render_pages_by_indices(const QString& pdf_path,
                                             const std::vector<int>& page_indices, int dpi = DPI);

// Renders the listed pages at dpi on up to max_workers threads and hands each to `use` with its
// position in the list, as soon as it is made, so a worker holds one full-resolution page at a
// time. `use` runs on the workers, concurrently: it must only touch what its position owns.
// With fit_px, the box each page will be fitted into, a page far larger than ordinary ones (over
// 50 x 50 cm), or whose raster would hold more pixels than such a page at 300 DPI, is rendered
// at a lower resolution that still leaves twice the fitted pixels in each direction, so memory
// follows the box, not the page.
void render_pages_each(const QString& pdf_path, const std::vector<int>& page_indices, int dpi,
                       const std::function<void(std::size_t, QImage)>& use, int max_workers = 8,
                       QSize fit_px = QSize());

// One document opened for several renders (the pages of a job): the file is opened and checked
// once, then rendered by up to as many threads at once as a call asks for, each with its own
// document handle and MuPDF context (whose store of decoded images and fonts is bounded), made
// when first needed and kept for the next pages. Every handle reads the one file opened, so a
// file replaced at its path during the job does not reach later pages. The file and the handles
// stay open until the renderer goes. Throws PdfError as above. One call at a time.
class PdfRenderer
{
public:
    explicit PdfRenderer(const QString& pdf_path);
    ~PdfRenderer();
    PdfRenderer(const PdfRenderer&) = delete;
    PdfRenderer& operator=(const PdfRenderer&) = delete;

    // As the free function of that name.
    void render_pages_each(const std::vector<int>& page_indices, int dpi,
                           const std::function<void(std::size_t, QImage)>& use, int max_workers = 8,
                           QSize fit_px = QSize());

    // Throws PdfError "the file changed while it was read" when the file at the path is no
    // longer the one opened (its size or modification time differ): one rewritten in place
    // would reach the handles' later reads.
    void check_unchanged() const;

    struct Impl;

private:
    friend std::vector<QImage> render_pdf_thumbnails(const QString&, int);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantorel
