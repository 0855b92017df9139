// SPDX-License-Identifier: AGPL-3.0-or-later
#include "tests/support/pdf_fixtures.h"

#include "tests/support/print_output.h"

#include <QByteArray>
#include <QFile>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <stdexcept>
#include <string>

namespace vantorel {

namespace {

// Writes small PDF files byte by byte, along with damaged, repairable and encrypted ones.
// write_fixture_pdf turns a list of pages into objects, a cross-reference table and a trailer; the
// coloured and text writers only fill in such a list. The repairable file is a coloured one with a
// single offset spoiled, and the encrypted one is a plain file saved again through MuPDF. Computed
// measures and colours go through num, which prints a dot and four decimals in any locale and
// never an exponent, a form PDF does not allow.
QByteArray num(double v) { return QByteArray::number(v, 'f', 4); }

QByteArray rgb(const QColor& c)
{
    return num(c.redF()) + ' ' + num(c.greenF()) + ' ' + num(c.blueF());
}

QByteArray text_content(double w, double h)
{
    static const char* words[] = {"Sublimation", "transfer", "paper", "mug", "press", "heat",
                                  "ceramic", "polyester", "mirror", "colour", "profile", "ink"};
    QByteArray s;
    // A few coloured shapes: rectangles and a curve, as ordinary documents hold.
    for (int i = 0; i < 6; ++i) {
        // From 0.2 0.5 0.9 for the first shape to 0.7 0.5 0.4 for the sixth, within PDF's 0 to 1.
        s += num(0.2 + 0.1 * i) + " " + num(0.5) + " " + num(0.9 - 0.1 * i) + " rg ";
        // The origin is the bottom-left corner. The sixth shape ends at x = 465 + 70 = 535, so a
        // narrower page cuts it off.
        s += num(40 + i * 85) + " " + num(h - 200) + " 70 120 re f\n";
    }
    s += "0 0 0.6 RG 3 w 40 " + num(h / 2) + " m " + num(w / 3) + " " + num(h / 2 + 150) + " "
         + num(2 * w / 3) + " " + num(h / 2 - 150) + " " + num(w - 40) + " " + num(h / 2) + " c S\n";
    // TL sets the step the ' operator moves down before showing each string. The last of the 36
    // baselines lies at h - 240 - 504, off a page shorter than 744 pt.
    s += "BT /F1 11 Tf 0 0 0 rg 14 TL 40 " + num(h - 240) + " Td\n";
    for (int line = 0; line < 36; ++line) {
        QByteArray t;
        for (int k = 0; k < 9; ++k)
            t += QByteArray(words[(line * 7 + k * 3) % 12]) + ' ';
        s += "(" + t + ") '\n";
    }
    s += "ET\n";
    return s;
}

}  // namespace

void write_fixture_pdf(const QString& path, const std::vector<FixturePage>& pages,
                       long long claimed_page_count)
{
    // Object numbers: 1 catalog, 2 pages, 3 font, then per page: page, contents, [annot, ap].
    std::vector<QByteArray> objects(3);
    QByteArray kids;
    for (const FixturePage& p : pages) {
        // Object n sits at index n - 1, so this is the number of the next object pushed. The first
        // page is 4 and its contents 5; the next page is 6, or 8 when an annotation takes 6 and 7.
        // The pushes below must keep this order.
        const int page_no = int(objects.size()) + 1;
        const int contents_no = page_no + 1;
        QByteArray content = rgb(p.fill) + " rg 0 0 " + num(p.width_pt) + " " + num(p.height_pt)
                             + " re f\n";
        if (p.text)
            content += text_content(p.width_pt, p.height_pt);
        QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(p.width_pt) + " "
                          + num(p.height_pt) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents "
                          + QByteArray::number(contents_no) + " 0 R";
        if (p.rotate)
            page += " /Rotate " + QByteArray::number(p.rotate);
        if (p.annotation)
            page += " /Annots [" + QByteArray::number(contents_no + 1) + " 0 R]";
        page += " >>";
        objects.push_back(page);
        objects.push_back("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n"
                          + content + "endstream");
        if (p.annotation) {
            // 100 x 100 pt, 20 pt from the top-left corner, painted by its own appearance.
            const QByteArray rect = "[20 " + num(p.height_pt - 120) + " 120 " + num(p.height_pt - 20) + "]";
            // On a page 842 pt high the rectangle is 20 722 120 822, the same size as the
            // appearance's BBox, so it is painted unscaled.
            objects.push_back("<< /Type /Annot /Subtype /Square /F 4 /Rect " + rect
                              + " /C [1 0 0] /IC [1 0 0] /AP << /N "
                              + QByteArray::number(contents_no + 2) + " 0 R >> >>");
            const QByteArray ap = "1 0 0 rg 0 0 100 100 re f\n";
            objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length "
                              + QByteArray::number(ap.size()) + " >>\nstream\n" + ap + "endstream");
        }
        kids += QByteArray::number(page_no) + " 0 R ";
    }
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    // A negative claim means the true count; any other value goes into /Count as it is, while
    // /Kids still lists the real pages.
    const long long count = claimed_page_count >= 0 ? claimed_page_count : (long long)(pages.size());
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>";
    objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

    QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<qsizetype> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the offset of the object's first byte; the
        // first is 15, the length of the header.
        offsets.push_back(out.size());
        out += QByteArray::number(qsizetype(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // One more than the objects, for entry 0, the head of the free list.
    out += "xref\n0 " + QByteArray::number(qsizetype(objects.size() + 1)) + "\n0000000000 65535 f \n";
    // Readers find entries by a fixed size of 20 bytes, so the padding and the space before the
    // newline both count: 15 becomes "0000000015 00000 n ".
    for (qsizetype off : offsets)
        out += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qsizetype(objects.size() + 1))
           + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";

    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        throw std::runtime_error("cannot write test PDF " + path.toStdString());
}

QColor fixture_page_colour(int i)
{
    // Depends on the index alone, so a test can work out the colour it expects: page 1 has hue 47,
    // saturation 151, value 147. Hues repeat only after 360 pages.
    return QColor::fromHsv((i * 47) % 360, 120 + (i * 31) % 120, 130 + (i * 17) % 120);
}

void write_coloured_pdf(const QString& path, int n)
{
    std::vector<FixturePage> pages(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        pages[std::size_t(i)].fill = fixture_page_colour(i);
    write_fixture_pdf(path, pages);
}

void write_text_pdf(const QString& path, int n)
{
    std::vector<FixturePage> pages(static_cast<std::size_t>(n));
    for (FixturePage& p : pages)
        p.text = true;
    write_fixture_pdf(path, pages);
}

void write_damaged_pdf(const QString& path)
{
    QByteArray bytes = "%PDF-1.7\n";
    // A fixed sequence, 7, 138, 18 and so on, so each run gets the same bytes; no table or trailer
    // is written after the header.
    for (int i = 0; i < 4000; ++i)
        bytes += char((i * 131 + 7) % 251);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test PDF " + path.toStdString());
}

void write_encrypted_pdf(const QString& plain_path, const QString& encrypted_path,
                         const char* user_password)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        throw std::runtime_error("MuPDF: no context");
    const QByteArray in = mupdf_path(plain_path), out = mupdf_path(encrypted_path);
    pdf_write_options options = pdf_default_write_options;
    options.do_encrypt = PDF_ENCRYPT_AES_256;
    options.permissions = -1;   // every right to whoever opens it: only opening is in question
    fz_strlcpy(options.opwd_utf8, "owner", sizeof options.opwd_utf8);
    fz_strlcpy(options.upwd_utf8, user_password, sizeof options.upwd_utf8);
    pdf_document* doc = nullptr;
    bool ok = true;
    // fz_try rests on setjmp, so locals changed inside its blocks and read later could lose their
    // value without fz_var.
    fz_var(doc);
    fz_var(ok);
    fz_try(ctx)
    {
        doc = pdf_open_document(ctx, in.constData());
        pdf_save_document(ctx, doc, out.constData(), &options);
    }
    // Runs after success and failure alike; doc is still null when the open failed, which the drop
    // accepts.
    fz_always(ctx) { pdf_drop_document(ctx, doc); }
    fz_catch(ctx) { ok = false; }
    fz_drop_context(ctx);
    // Thrown only here, once the document and the context have been dropped.
    if (!ok)
        throw std::runtime_error("cannot write encrypted test PDF " + encrypted_path.toStdString());
}

void write_repairable_pdf(const QString& path, int n)
{
    write_coloured_pdf(path, n);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read test PDF " + path.toStdString());
    QByteArray bytes = f.readAll();
    // QFile does not open a file that is already open, so it is closed before the write below.
    f.close();
    // sizeof counts the terminating zero, hence the - 1; at is the first digit of the offset.
    const qsizetype at = bytes.lastIndexOf("startxref\n") + qsizetype(sizeof("startxref\n") - 1);
    // Byte 12 lies in the header's second line, so a reader finds no table there and has to
    // rebuild it from the objects, which are untouched. The number may change length because no
    // recorded offset points past it.
    bytes.replace(at, bytes.indexOf('\n', at) - at, "12");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test PDF " + path.toStdString());
}

}  // namespace vantorel
