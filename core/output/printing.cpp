// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/output/printing.h"

#include "core/base/errors.h"
#include "core/base/run_ahead.h"
#include "core/pdf/pdf_writer.h"
#include "core/platform/platform.h"
#include "core/image/png_encode.h"
#include "core/store/paths.h"
#include "core/store/printer_settings.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <memory>
#include <new>

namespace vantorel {

// Every page goes through one intermediate PNG: the image converted to 8-bit RGB, tagged
// 300 x 300 DPI, whose compressed data the PDF writer copies unchanged. It is kept in memory
// rather than in a temporary file: the writer streams each page to disk as it comes, so the file
// would only be written and read back again, and nothing of it can be left behind.

namespace {

void check_page_size(double width_cm, double height_cm)
{
    if (!(width_cm > 0) || !(height_cm > 0) || !std::isfinite(width_cm) || !std::isfinite(height_cm))
        throw VantorelError(ErrorKind::SizeTooSmall, QString(),
                            "The page size must be positive: " + QString::number(width_cm) + " x "
                                + QString::number(height_cm) + " cm");
}

// The writer with the adjustment's size correction set.
void apply_scale(PdfWriter& writer, const OutputAdjustment& adjustment)
{
    if (adjustment.scale_x != 1.0 || adjustment.scale_y != 1.0)
        writer.set_content_scale(adjustment.scale_x, adjustment.scale_y);
}

QString resolve_printer(const std::optional<QString>& printer_name)
{
    if (printer_name)
        return *printer_name;
    const std::optional<std::string> name = platform::default_printer_name();
    if (!name) {
        const std::string problem = platform::print_service_problem();
        if (!problem.empty())
            throw PrintError(ErrorKind::PrintServiceUnreachable, QString(),
                             "No print server is reachable: " + QString::fromStdString(problem));
        throw PrintError(ErrorKind::NoPrinter, QString(),
                         "No default printer is set: choose one in the system's printer settings");
    }
    return QString::fromStdString(*name);
}

// The last non-empty line a tool wrote on its error output, as the reason it gave.
QString last_line(const std::string& text)
{
    const QStringList lines = QString::fromUtf8(text.data(), qsizetype(text.size())).split('\n');
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (!it->trimmed().isEmpty())
            return it->trimmed();
    return {};
}

// The print tool gives its reason in words only: one that could not reach the print server (ours
// says "the print server", CUPS' own messages "the scheduler") is told as such.
ErrorKind tool_failure_kind(const QString& reason)
{
    return reason.contains(QLatin1String("print server"), Qt::CaseInsensitive)
                   || reason.contains(QLatin1String("scheduler"), Qt::CaseInsensitive)
               ? ErrorKind::PrintServiceUnreachable
               : ErrorKind::PrintToolFailed;
}

void run_print_tool(const QString& sumatra_path, const QString& printer, const QString& pdf_path, int timeout_s)
{
    const std::vector<std::string> argv = print_command(sumatra_path, printer, pdf_path);
    const platform::ProcessResult r = platform::run_process(argv, timeout_s * 1000);
    switch (r.outcome) {
    case platform::ProcessResult::Outcome::FailedToStart:
        throw PrintError(ErrorKind::PrintToolFailed, sumatra_path,
                         "Print failed: cannot run the print tool " + QDir::toNativeSeparators(sumatra_path) + ": "
                             + QString::fromStdString(r.error));
    case platform::ProcessResult::Outcome::TimedOut:
        throw PrintError(ErrorKind::TimedOut, QString(),
                         "Print failed: the print tool did not finish within " + QString::number(timeout_s)
                             + " seconds and was stopped");
    case platform::ProcessResult::Outcome::Exited:
        if (r.exit_code != 0) {
            const QString reason = last_line(r.stderr_text);
            throw PrintError(tool_failure_kind(reason), QString(),
                             "Print failed: the print tool ended with exit code " + QString::number(r.exit_code)
                                 + (reason.isEmpty() ? QString() : ": " + reason));
        }
        return;
    }
}

}  // namespace

PngEncodeOptions print_page_png_options(const OutputAdjustment& adjustment)
{
    PngEncodeOptions options;
    options.dpi = 300;
    options.profile = adjustment.profile;
    options.source_icc = adjustment.source_icc;
    return options;
}

QByteArray print_page_png(const QImage& image, const OutputAdjustment& adjustment)
{
    // The page comes composed, from whatever files: the page's size is what can be named here.
    try {
        return encode_rgb_png(image, print_page_png_options(adjustment));
    } catch (const std::bad_alloc&) {
        throw out_of_memory_error(QString("compressing a page of %1 x %2 px").arg(image.width()).arg(image.height()),
                                  QString());
    }
}

QString resolve_printer_name(const std::optional<QString>& printer_name)
{
    return resolve_printer(printer_name);
}

OutputAdjustment printer_adjustment(const QString& printer, const OutputAdjustment& chosen)
{
    if (chosen.bypass_printer_settings)
        return chosen;
    const PrinterSettings settings = load_printer_settings(printer);
    OutputAdjustment a = chosen;
    if (!a.profile && !settings.profile_path.isEmpty())
        a.profile = OutputProfile::open(settings.profile_path, settings.intent);
    a.scale_x = settings.content_scale_x();
    a.scale_y = settings.content_scale_y();
    return a;
}

ImageProducer images_of(std::vector<QImage> images)
{
    auto shared = std::make_shared<std::vector<QImage>>(std::move(images));
    auto next = std::make_shared<std::size_t>(0);
    return [shared, next]() -> std::optional<QImage> {
        if (*next >= shared->size())
            return std::nullopt;
        // Hand each image over once: memory then holds only the pages not yet written.
        return std::move((*shared)[(*next)++]);
    };
}

std::vector<std::string> print_command(const QString& sumatra_path, const QString& printer_name,
                                       const QString& pdf_path)
{
    return {QDir::toNativeSeparators(sumatra_path).toStdString(),
            "-print-to",
            printer_name.toStdString(),
            "-print-settings",
            "fit,noscale",
            "-silent",
            QDir::toNativeSeparators(pdf_path).toStdString()};
}

SizedPageProducer pages_of_size(ImageProducer images, double width_cm, double height_cm)
{
    check_page_size(width_cm, height_cm);
    return [images = std::move(images), width_cm, height_cm]() -> std::optional<SizedPage> {
        std::optional<QImage> image = images();
        if (!image)
            return std::nullopt;
        return SizedPage{std::move(*image), width_cm, height_cm};
    };
}

SizedPageProducer single_page(QImage image, double width_cm, double height_cm)
{
    return pages_of_size(images_of({std::move(image)}), width_cm, height_cm);
}

SizedPageProducer single_png_page(PagePngMaker make_png, double width_cm, double height_cm)
{
    check_page_size(width_cm, height_cm);
    return [make_png = std::move(make_png), width_cm, height_cm, given = false]() mutable -> std::optional<SizedPage> {
        if (given)
            return std::nullopt;
        given = true;
        return SizedPage{QImage(), width_cm, height_cm, make_png};
    };
}

void export_pdf(const SizedPageProducer& pages, const QString& output_path,
                const ProgressCallback& progress_callback, const OutputAdjustment& adjustment)
{
    // The writer opens its temporary file with the first page's size; each page then carries
    // its own box.
    std::unique_ptr<PdfWriter> writer;
    int written = 0;
    // The next page is composed while this one is encoded and written; each is released as soon
    // as its PNG is made, so memory holds this page's PNG and at most two pages.
    run_one_ahead<SizedPage>(pages, [&](SizedPage& page) {
        check_page_size(page.width_cm, page.height_cm);
        const double w_pt = cm_to_pt(page.width_cm), h_pt = cm_to_pt(page.height_cm);
        if (!writer) {
            writer = std::make_unique<PdfWriter>(output_path, w_pt, h_pt);
            apply_scale(*writer, adjustment);
        }
        const QByteArray png = page.make_png ? page.make_png(print_page_png_options(adjustment))
                                             : print_page_png(page.image, adjustment);
        page = SizedPage();
        writer->add_png_page(png, w_pt, h_pt);
        ++written;
        if (progress_callback)
            progress_callback(written);
    });
    if (!writer)
        throw VantorelError(output_path + ": there are no pages to write");
    writer->finish();
}

void print_pdf(const QString& pdf_path, const QString& sumatra_path, const std::optional<QString>& printer_name,
               int timeout_s)
{
    run_print_tool(sumatra_path, resolve_printer(printer_name), pdf_path, timeout_s);
}

void print_pages(const SizedPageProducer& pages, const QString& sumatra_path,
                 const std::optional<QString>& printer_name, int timeout_s, const OutputAdjustment& chosen)
{
    const QString printer = resolve_printer(printer_name);
    const OutputAdjustment adjustment = printer_adjustment(printer, chosen);
    const TemporaryFile pdf(".pdf");
    export_pdf(pages, pdf.path(), {}, adjustment);
    run_print_tool(sumatra_path, printer, pdf.path(), timeout_s);
}

}  // namespace vantorel
