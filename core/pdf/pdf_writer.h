// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A PDF written page by page as pages arrive, so it holds no page once written, whatever the count.
// Every page has an exact box (the document's size, or one of its own) and holds one image drawn
// edge to edge: an 8-bit RGB PNG whose compressed data is copied into the file unchanged (Flate
// with the PNG predictor), so nothing is compressed twice and nothing is lost.
//
// The document grows in a temporary file beside the output; finish() renames it over the output
// path. Until then, and whenever anything fails, the output path keeps what it held, and a
// writer destroyed without finish() removes its temporary file.
#include "core/base/errors.h"
#include "core/store/paths.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace vantorel {

// A length in PDF points (1/72 in): cm * 72 / 2.54, unrounded (21.0 cm is 595.275590551181).
double cm_to_pt(double length_cm);

// The shortest decimal text that reads back as exactly this value, never with an exponent and
// independent of the locale, as PDF numbers must be written.
std::string pdf_number(double value);

class PdfWriter
{
public:
    // Opens the temporary file. Throws PdfError naming output_path when it cannot be created
    // (missing folder, no permission, a target that is not a regular file; see ReplacingFile) or
    // when the page size is not a positive finite number.
    PdfWriter(const QString& output_path, double width_pt, double height_pt);
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Writes one page holding the PNG (8-bit RGB, not interlaced) scaled to the full page.
    // Throws ImageError for a PNG of another kind, PdfError when writing fails.
    void add_png_page(const QByteArray& png);
    // The same on a page of its own size (pages cut from a roll each have their own length);
    // throws PdfError for a size that is not a positive finite number.
    void add_png_page(const QByteArray& png, double width_pt, double height_pt);

    // Scales each following page's image by these factors about the page's centre (the page
    // keeps its size): a printer's size correction. 1, 1 draws edge to edge.
    void set_content_scale(double scale_x, double scale_y);

    // Ends the document and replaces output_path. A document without pages is refused with
    // PdfError (no reader accepts one), leaving output_path as it was.
    void finish();

    int page_count() const { return int(page_ids_.size()); }

private:
    void add_page(const QByteArray& png, const std::string& width_text, const std::string& height_text,
                  double width_pt, double height_pt);
    void write(const std::string& text);
    void write(const char* data, std::size_t size);
    int begin_object();   // records the offset of the next object; returns its number
    void fail(ErrorKind kind, const std::string& problem);

    QString output_path_;
    ReplacingFile file_;
    std::string width_text_, height_text_;
    double width_pt_ = 0.0, height_pt_ = 0.0;
    double scale_x_ = 1.0, scale_y_ = 1.0;
    std::uint64_t offset_ = 0;
    std::vector<std::uint64_t> object_offsets_;   // index = object number - 1
    std::vector<int> page_ids_;
    bool finished_ = false;
};

}  // namespace vantorel
