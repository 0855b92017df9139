// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Everything printed or saved as PDF goes through here: a composed image becomes a PDF page of
// exactly the physical size it stands for, which is saved where the operator chose or handed to
// the silent print tool (SumatraPDF on Windows, vantorel-print elsewhere) with "fit,noscale".
#include "core/image/colour.h"
#include "core/image/png_encode.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

constexpr int PRINT_IMAGE_TIMEOUT_S = 30;   // one image
constexpr int PRINT_PAGES_TIMEOUT_S = 60;   // several pages

// A lazy sequence of images, read once from first to last: each call yields the next image, or
// nothing when the sequence has ended (it may end early). The composers of sheets, tiles and N-up
// pages give their pages so; pages_of_size gives them the page size the writers need.
using ImageProducer = std::function<std::optional<QImage>()>;

// A page made straight into its PNG, encoded with the options given (the print file's, with the
// output's profile).
using PagePngMaker = std::function<QByteArray(const PngEncodeOptions&)>;

// One page of an output with the physical size it stands for: its composed image, or, when
// make_png is set, a maker that encodes it straight into its PNG once the output's options are
// known (a single design compressed while its source is still being decoded).
struct SizedPage
{
    QImage image;
    double width_cm = 0.0;
    double height_cm = 0.0;
    PagePngMaker make_png = {};
};
// The pages of one output, read as ImageProducer's are. The writers below call it on a thread of
// their own, one page ahead of the page being written (see core/base/run_ahead.h): it must be
// safe to run away from the caller's thread and must not depend on the callbacks. A page's
// make_png runs on the thread that called the writer, as the page is written.
using SizedPageProducer = std::function<std::optional<SizedPage>()>;

// Called after each written page with the number of pages written so far (1 after the first).
using ProgressCallback = std::function<void(int pages_written)>;

// What the last step does to every page of one output, after composition and mirroring: the
// output profile's conversion and a printer's size correction (the image scaled about the page's
// centre, the page keeping its size). The default changes nothing: the pixels and the file are
// exactly those without colour management.
struct OutputAdjustment
{
    std::shared_ptr<const OutputProfile> profile;   // none: no conversion
    QByteArray source_icc;   // a single design's embedded profile (sRGB when empty)
    double scale_x = 1.0;
    double scale_y = 1.0;
    // The maintenance pages test the printer itself: they get neither its profile (a nozzle
    // check's cyan must be cyan ink alone) nor its correction (the calibration page is measured).
    bool bypass_printer_settings = false;
};

// Every print to a printer gets its settings (core/store/printer_settings.h): its size
// correction always, and its profile unless `chosen` names one. Throws ProfileError when the
// stored profile has become unusable: nothing is printed with the wrong colours.
OutputAdjustment printer_adjustment(const QString& printer, const OutputAdjustment& chosen = {});

// A producer over images already in memory.
ImageProducer images_of(std::vector<QImage> images);
// The images as pages of one size, checked here (a size that is not positive throws before any
// page is made).
SizedPageProducer pages_of_size(ImageProducer images, double width_cm, double height_cm);
// One page, from its image or from its PNG maker.
SizedPageProducer single_page(QImage image, double width_cm, double height_cm);
SizedPageProducer single_png_page(PagePngMaker make_png, double width_cm, double height_cm);

// Writes the pages as one PDF, in order, every page exactly its width_cm x height_cm, streaming
// pages to disk while the next page is composed; the output path is replaced only once the
// document is complete, and any failure (the producer's or the callback's included, or a page
// whose size is not positive) leaves it as it was. A callback that throws stops the job: the page
// being composed then is finished and dropped, and nothing more is asked of the producer. An
// empty sequence is refused the same way.
// `adjustment` is applied as given: a saved PDF is converted only when the operator chose a
// profile for it, and never size-corrected for a printer.
void export_pdf(const SizedPageProducer& pages, const QString& output_path,
                const ProgressCallback& progress_callback = {}, const OutputAdjustment& adjustment = {});

// Prints the pages as one job to printer_name (the default printer when absent), through a
// temporary PDF written as export_pdf writes, with printer_adjustment(printer, chosen). Tool
// failures (missing, non-zero exit, past the time limit, after which the tool is ended) throw
// PrintError "Print failed: ..."; earlier failures (no default printer, a page that cannot be
// made or written, an empty sequence) keep their own text and the tool is not run. The temporary
// PDF is deleted in every case. Callers printing a single page pass PRINT_IMAGE_TIMEOUT_S.
void print_pages(const SizedPageProducer& pages, const QString& sumatra_path,
                 const std::optional<QString>& printer_name = std::nullopt,
                 int timeout_s = PRINT_PAGES_TIMEOUT_S, const OutputAdjustment& chosen = {});

// Hands a finished PDF to the print tool, to printer_name or else the default printer, and waits
// at most timeout_s: for callers that write their own print file with export_pdf (with the
// printer_adjustment of resolve_printer_name's printer).
// No default printer throws PrintError with its own text; tool failures "Print failed: ...". The
// file is left in place for the caller to delete.
void print_pdf(const QString& pdf_path, const QString& sumatra_path,
               const std::optional<QString>& printer_name = std::nullopt,
               int timeout_s = PRINT_PAGES_TIMEOUT_S);

// The printer a print goes to: the name given, or the default printer (PrintError without one).
QString resolve_printer_name(const std::optional<QString>& printer_name);

// The intermediate PNG of one page: the image converted to 8-bit RGB (alpha dropped without
// blending), tagged 300 x 300 DPI. Its compressed data becomes the page's image in the PDF.
QByteArray print_page_png(const QImage& image, const OutputAdjustment& adjustment = {});
// The encoding print_page_png uses, with the adjustment's profile.
PngEncodeOptions print_page_png_options(const OutputAdjustment& adjustment = {});

// The print tool's command line, one element per argument, run without a shell: the tool,
// "-print-to", the printer, "-print-settings", "fit,noscale", "-silent", the PDF. A printer name
// with spaces stays one argument.
std::vector<std::string> print_command(const QString& sumatra_path, const QString& printer_name,
                                       const QString& pdf_path);

}  // namespace vantorel
