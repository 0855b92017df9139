// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/pdf/pdf_writer.h"

#include "core/base/errors.h"
#include "core/image/png_read.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vantorel {

// Object numbers: 1 is the catalog and 2 the page tree, written last because it lists every
// page; each page then takes three numbers (page, content stream, image) in the order written.
namespace {
// Streams a PDF out object by object, copying each page's PNG image data in rather than
// re-encoding it. The constructor opens the output and writes the header and catalog, each added
// page appends a page object, its content stream and its image, and finish() closes with the page
// tree, cross-reference table and trailer. All output passes through write(), whose running byte
// count gives the object offsets that the table needs, so bytes sent round it would shift every
// later entry. Pages must be added before finish().
constexpr int CATALOG_ID = 1;
constexpr int PAGES_ID = 2;
}  // namespace

double cm_to_pt(double length_cm)
{
    return length_cm * 72.0 / 2.54;
}

// to_chars writes no terminating zero, so the string is cut at result.ptr. A whole value gets no
// decimal point: 612.0 becomes "612".
std::string pdf_number(double value)
{
    char buf[400];   // enough for any finite double written in fixed notation
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, result.ptr);
}

PdfWriter::PdfWriter(const QString& output_path, double width_pt, double height_pt)
    : output_path_(output_path), file_(output_path)
{
    // Written as !(x > 0) so that NaN is refused too. The check comes before open(), so a bad size
    // touches no file.
    if (!(width_pt > 0) || !(height_pt > 0) || !std::isfinite(width_pt) || !std::isfinite(height_pt))
        throw PdfError(ErrorKind::SizeTooSmall, QString(), output_path + ": the page size must be positive");
    width_text_ = pdf_number(width_pt);
    width_pt_ = width_pt;
    height_pt_ = height_pt;
    height_text_ = pdf_number(height_pt);
    if (!file_.open())
        throw PdfError(write_failure_kind(file_.error()), output_path,
                       output_path + ": cannot write: " + file_.error());
    // The second line's bytes above 127 tell transfer tools that the file is binary.
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    begin_object();
    write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    // Without this slot the first page would be numbered 2, which the catalog already gives to the
    // page tree.
    object_offsets_.push_back(0);   // the page tree's number is taken; its offset comes at the end
}

PdfWriter::~PdfWriter()
{
    if (!finished_)
        file_.cancel();
}

// Never returns. Callers build the message from file_.error() before the call, so it is taken
// before cancel() runs.
void PdfWriter::fail(ErrorKind kind, const std::string& problem)
{
    file_.cancel();
    throw PdfError(kind, output_path_, output_path_ + ": " + QString::fromStdString(problem));
}

void PdfWriter::write(const char* data, std::size_t size)
{
    if (!file_.write(data, qint64(size)))
        fail(write_failure_kind(file_.error()), "cannot write: " + file_.error().toStdString());
    offset_ += size;
}

void PdfWriter::write(const std::string& text)
{
    write(text.data(), text.size());
}

// The offset must be recorded before the "N 0 obj" line is written, because the cross-reference
// entry points at that line's first byte.
int PdfWriter::begin_object()
{
    object_offsets_.push_back(offset_);
    const int id = int(object_offsets_.size());
    write(std::to_string(id) + " 0 obj\n");
    return id;
}

void PdfWriter::add_png_page(const QByteArray& png)
{
    add_page(png, width_text_, height_text_, width_pt_, height_pt_);
}

void PdfWriter::add_png_page(const QByteArray& png, double width_pt, double height_pt)
{
    if (!(width_pt > 0) || !(height_pt > 0) || !std::isfinite(width_pt) || !std::isfinite(height_pt))
        throw PdfError(ErrorKind::SizeTooSmall, QString(), output_path_ + ": the page size must be positive");
    add_page(png, pdf_number(width_pt), pdf_number(height_pt), width_pt, height_pt);
}

void PdfWriter::set_content_scale(double scale_x, double scale_y)
{
    if (!(scale_x > 0) || !(scale_y > 0) || !std::isfinite(scale_x) || !std::isfinite(scale_y))
        throw std::logic_error("PdfWriter: the content scale must be positive");
    scale_x_ = scale_x;
    scale_y_ = scale_y;
}

void PdfWriter::add_page(const QByteArray& png, const std::string& width_text, const std::string& height_text,
                         double width_pt, double height_pt)
{
    if (finished_)
        throw std::logic_error("PdfWriter: page added after finish()");
    // The PNG is checked before anything is written or numbered, so a refused image leaves the
    // document as it was and other pages can still follow.
    const PngView view = parse_png(png, "page image");
    if (view.bit_depth != 8 || view.color_type != 2 || view.interlace != 0)
        throw ImageError("page image: must be an 8-bit RGB PNG without interlacing");

    // The page refers to its content and image before they exist, so their numbers are worked out
    // ahead: 3, 4 and 5 for the first page. The three begin_object() calls below must keep this
    // order, with no other object between them.
    const int page_id = int(object_offsets_.size()) + 1;
    const int content_id = page_id + 1, image_id = page_id + 2;
    page_ids_.push_back(page_id);

    begin_object();
    write("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width_text + " " + height_text + "]"
          " /Resources << /XObject << /Im0 " + std::to_string(image_id) + " 0 R >> >>"
          " /Contents " + std::to_string(content_id) + " 0 R >>\nendobj\n");

    // The image's unit square scaled to the page: lower-left corner at the origin, edge to edge.
    // With a size correction the image is scaled about the page's centre instead, its overflow
    // cut by the page's edge.
    const std::string content = scale_x_ == 1.0 && scale_y_ == 1.0
        ? "q " + width_text + " 0 0 " + height_text + " 0 0 cm /Im0 Do Q\n"
        : "q " + pdf_number(width_pt * scale_x_) + " 0 0 " + pdf_number(height_pt * scale_y_) + " "
              + pdf_number(width_pt * (1.0 - scale_x_) / 2) + " " + pdf_number(height_pt * (1.0 - scale_y_) / 2)
              + " cm /Im0 Do Q\n";
    begin_object();
    write("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream\nendobj\n");

    begin_object();
    const std::string w = std::to_string(view.width);
    // The colour space, depth and predictor values are fixed, and match only the PNG kind admitted
    // above. Columns must equal the image width, since the predictor works row by row.
    write("<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + std::to_string(view.height)
          + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode"
            " /DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns " + w + " >>"
            " /Length " + std::to_string(view.idat_size()) + " >>\nstream\n");
    // The pieces of a PNG's IDAT data form one zlib stream when joined, so they go out in order
    // with nothing between them. The newline before endstream is not counted in Length.
    for (const PngView::Span& s : view.idat)
        write(s.data, s.size);
    write("\nendstream\nendobj\n");
}

void PdfWriter::finish()
{
    if (finished_)
        return;
    // From here on there is at least one page, which the replacement of the last space in the Kids
    // list relies on.
    if (page_ids_.empty())
        fail(ErrorKind::Failed, "a PDF needs at least one page");

    // Fills the slot reserved in the constructor. begin_object() is not used here, as it would
    // give out a new number.
    object_offsets_[PAGES_ID - 1] = offset_;
    std::string pages = std::to_string(PAGES_ID) + " 0 obj\n<< /Type /Pages /Count "
        + std::to_string(page_ids_.size()) + " /Kids [";
    for (const int id : page_ids_)
        pages += std::to_string(id) + " 0 R ";
    pages.back() = ']';
    pages += " >>\nendobj\n";
    write(pages);

    // The cross-reference table: 20 bytes per entry, offsets in ten digits.
    const std::uint64_t xref_offset = offset_;
    // Every object starts before the table, so this one check keeps all offsets within ten digits.
    if (xref_offset > 9999999999ULL)
        fail(ErrorKind::SizeTooLarge, "the document is too large for a PDF cross-reference table");
    // The count is one more than the objects because entry 0 heads the free list: a one-page
    // document has 5 objects and 6 entries.
    std::string xref = "xref\n0 " + std::to_string(object_offsets_.size() + 1) + "\n0000000000 65535 f \n";
    char entry[24];
    for (const std::uint64_t off : object_offsets_) {
        // The space before the newline makes up the 20 bytes, which readers rely on to find an
        // entry by its number.
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(off));
        xref += entry;
    }
    xref += "trailer\n<< /Size " + std::to_string(object_offsets_.size() + 1) + " /Root "
        + std::to_string(CATALOG_ID) + " 0 R >>\nstartxref\n" + std::to_string(xref_offset) + "\n%%EOF\n";
    write(xref);

    if (!file_.commit())
        throw PdfError(write_failure_kind(file_.error()), output_path_,
                       output_path_ + ": cannot write: " + file_.error());
    // Set only after the commit succeeds, so after a failed one the destructor still cancels the
    // file.
    finished_ = true;
}

}  // namespace vantorel
