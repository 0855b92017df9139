// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// PDFs written by hand for tests and benchmarks, so that every page size, colour and annotation
// is known exactly. The files are small, valid (qpdf --check passes) and use only base fonts.
#include <QColor>
#include <QString>

#include <vector>

namespace vantorel {

struct FixturePage
{
    double width_pt = 595.2756;   // A4 portrait (21.0 x 29.7 cm)
    double height_pt = 841.8898;
    QColor fill = Qt::white;      // the whole page is painted in this colour
    int rotate = 0;               // the page's /Rotate
    bool annotation = false;      // a Square annotation (red, with its own appearance) top left
    bool text = false;            // lines of text and some vector shapes, like an ordinary page
};

// Writes the pages as one PDF; throws std::runtime_error when the file cannot be written. With
// claimed_page_count >= 0 the page tree's /Count says that many pages, whatever it holds.
void write_fixture_pdf(const QString& path, const std::vector<FixturePage>& pages,
                       long long claimed_page_count = -1);

// n pages, page i (0-based) filled with fixture_page_colour(i); A4 portrait.
void write_coloured_pdf(const QString& path, int n);
QColor fixture_page_colour(int i);

// n A4 pages of text and shapes, for timing.
void write_text_pdf(const QString& path, int n);

// A file that starts like a PDF and holds nothing readable after the header.
void write_damaged_pdf(const QString& path);

// The plain file saved again encrypted (AES-256) with the owner password "owner" and the given
// user password: with "", anyone may open it. Throws std::runtime_error when it cannot be made.
void write_encrypted_pdf(const QString& plain_path, const QString& encrypted_path,
                         const char* user_password = "user");

// A readable PDF whose cross-reference offset points nowhere: MuPDF repairs it (and would warn
// on stderr if let).
void write_repairable_pdf(const QString& path, int n);

}  // namespace vantorel
