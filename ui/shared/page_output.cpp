// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/page_output.h"

#include "core/base/errors.h"
#include "core/platform/platform.h"
#include "core/store/printer_settings.h"
#include "ui/shared/dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTemporaryFile>

#include <algorithm>
#include <stdexcept>

namespace vantorel {

namespace {

// A temporary PDF that is gone when the print is over, whatever happened.
struct TemporaryPdf
{
    QString path;
    TemporaryPdf()
    {
        QTemporaryFile file(QDir::tempPath() + "/vantorel-print-XXXXXX.pdf");
        file.setAutoRemove(false);
        if (!file.open())
            throw VantorelError(QDir::tempPath() + ": cannot create a temporary file: "
                                + file.errorString());
        path = file.fileName();
    }
    ~TemporaryPdf()
    {
        if (!path.isEmpty())
            QFile::remove(path);   // a failure to delete is not the operator's problem
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Progress with cancel

std::function<void(PageProgress&, int)>& PageProgress::test_hook()
{
    static std::function<void(PageProgress&, int)> hook;
    return hook;
}

PageProgress::PageProgress(QWidget* parent, const QString& text, int total_pages)
{
    dialog_ = new QProgressDialog(text, QStringLiteral("إلغاء"), 0, total_pages, parent);
    dialog_->setObjectName("pageProgressDialog");
    // The window's own Arabic title, not the program's name the frame would show.
    if (parent)
        dialog_->setWindowTitle(parent->window()->windowTitle());
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setMinimumDuration(500);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setValue(0);
}

PageProgress::~PageProgress()
{
    if (dialog_) {
        dialog_->close();
        delete dialog_.data();
    }
}

void PageProgress::update_progress(int pages_written)
{
    if (dialog_ && dialog_->wasCanceled()) {
        cancelled_ = true;
        throw OutputCancelled();   // the writer drops the sheet being composed and stops
    }
    if (dialog_)
        dialog_->setValue(pages_written);
    if (test_hook())
        test_hook()(*this, pages_written);
    QCoreApplication::processEvents();   // a click on the cancel button is delivered here
}

ImageProducer PageProgress::cancelled_iter(ImageProducer sheets)
{
    return [this, sheets = std::move(sheets)]() -> std::optional<QImage> {
        std::optional<QImage> sheet = sheets();
        // Composed, then dropped; also at the end of the sequence, so the writer never finishes
        // a cancelled document and nothing of the job replaces what was there.
        if (cancelled_)
            throw OutputCancelled();
        return sheet;
    };
}

// ---------------------------------------------------------------------------------------------
// Busy state

BusyGuard::BusyGuard(bool& busy, std::function<void()> refresh)
    : busy_(busy), refresh_(std::move(refresh))
{
    busy_ = true;
    if (refresh_)
        refresh_();
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyGuard::~BusyGuard()
{
    QApplication::restoreOverrideCursor();
    busy_ = false;
    if (refresh_)
        refresh_();
}

// ---------------------------------------------------------------------------------------------
// Print and save

namespace {

// The pages paired with their sizes in order, for the writer of pages of their own sizes.
SizedPageProducer with_sizes(ImageProducer pages, std::vector<PageSize> sizes)
{
    return [pages = std::move(pages), sizes = std::move(sizes),
            next = std::size_t(0)]() mutable -> std::optional<SizedPage> {
        std::optional<QImage> image = pages();
        if (!image)
            return std::nullopt;
        if (next >= sizes.size())
            throw std::logic_error("page job: more pages than page sizes");
        const PageSize size = sizes[next++];
        return SizedPage{std::move(*image), size.width_cm, size.height_cm};
    };
}

void export_job_pages(const ImageProducer& pages, const PageJob& job, const QString& path,
                      const ProgressCallback& progress_callback, const OutputAdjustment& adjustment)
{
    if (job.page_sizes.empty())
        export_multi_page_pdf(pages, job.width_cm, job.height_cm, path, progress_callback, adjustment);
    else
        export_sized_pages_pdf(with_sizes(pages, job.page_sizes), path, progress_callback, adjustment);
}

// Runs the writer over the job's pages: through the progress dialog when there is more than one
// page, else with one pass of pending events so the progress text is painted first.
void write_pages(QWidget* parent, const PageJob& job, const QString& path,
                 const QString& progress_text, std::optional<PageProgress>& progress,
                 const OutputAdjustment& adjustment = {})
{
    if (job.total_pages > 1) {
        progress.emplace(parent, progress_text, job.total_pages);
        PageProgress& p = *progress;
        export_job_pages(p.cancelled_iter(job.pages), job, path,
                         [&p](int written) { p.update_progress(written); }, adjustment);
    } else {
        QCoreApplication::processEvents();
        export_job_pages(job.pages, job, path, {}, adjustment);
    }
}

// Called inside the handler that caught e.
OutputResult failed(const QString& prefix, const std::exception& e)
{
    return {OutputOutcome::Failed, prefix + error_text(e), error_text(e), std::current_exception()};
}

}  // namespace

OutputResult print_page_job(QWidget* parent, const PageJob& job, const QString& sumatra_path,
                            const std::optional<QString>& printer_name,
                            const PageOutputTexts& texts,
                            const std::function<void(const QString&)>& set_status)
{
    std::optional<PageProgress> progress;
    try {
        set_status(texts.print_progress);
        const TemporaryPdf pdf;
        // The printer's profile and size correction, as every print to it gets.
        const QString printer = resolve_printer_name(printer_name);
        write_pages(parent, job, pdf.path, texts.print_progress, progress, printer_adjustment(printer));
        progress.reset();
        if (!texts.print_sending.isEmpty()) {
            set_status(texts.print_sending);
            QCoreApplication::processEvents();
        }
        print_pdf(pdf.path, sumatra_path, printer);
        set_status(texts.print_done);
        return {OutputOutcome::Done, texts.print_done, {}, {}};
    } catch (const OutputCancelled&) {
        set_status(texts.print_cancelled);
        return {OutputOutcome::Cancelled, texts.print_cancelled, {}, {}};
    } catch (const std::exception& e) {
        OutputResult r = failed(texts.print_error_prefix, e);
        set_status(r.status_text);
        return r;
    }
}

std::optional<RenderingIntent> print_sources_to_srgb(const std::optional<QString>& printer_name)
{
    try {
        const PrinterSettings settings = load_printer_settings(resolve_printer_name(printer_name));
        if (!settings.profile_path.isEmpty())
            return settings.intent;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

OutputResult save_page_job(QWidget* parent, const PageJob& job, const QString& path,
                           const PageOutputTexts& texts,
                           const std::function<void(const QString&)>& set_status,
                           const OutputAdjustment& colour)
{
    std::optional<PageProgress> progress;
    try {
        set_status(texts.save_progress);
        OutputAdjustment adjustment;   // never a printer's size correction: a file is not "for" one
        adjustment.profile = colour.profile;
        adjustment.source_icc = colour.source_icc;
        write_pages(parent, job, path, texts.save_progress, progress, adjustment);
        set_status(texts.save_done);
        return {OutputOutcome::Done, texts.save_done, {}, {}};
    } catch (const OutputCancelled&) {
        set_status(texts.save_cancelled);
        return {OutputOutcome::Cancelled, texts.save_cancelled, {}, {}};
    } catch (const std::exception& e) {
        OutputResult r = failed(texts.save_error_prefix, e);
        set_status(r.status_text);
        return r;
    }
}

QString with_pdf_suffix(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        return path;
    return path + QStringLiteral(".pdf");
}

PdfSaveChoice ask_pdf_save(QWidget* parent, const QString& start_dir)
{
    const QString caption = QStringLiteral("حفظ كملف PDF");
    const QString filter = QString::fromUtf8(dialogs::PDF_FILTER);
    // The installed printers' profiles, each once, that can still be opened: a profile the list
    // offers never fails the save afterwards.
    std::vector<std::shared_ptr<const OutputProfile>> profiles;
    QStringList names{QStringLiteral("بدون تحويل الألوان (كما هي)")};
    // The default printer first, as in the printer lists, then the others in the spooler's order.
    const platform::PrinterList printers = platform::installed_printers();
    std::vector<std::string> order = printers.names;
    if (printers.default_index && *printers.default_index < order.size())
        std::rotate(order.begin(), order.begin() + std::ptrdiff_t(*printers.default_index),
                    order.begin() + std::ptrdiff_t(*printers.default_index) + 1);
    for (const std::string& printer : order) {
        const QString name = QString::fromStdString(printer);
        try {
            const PrinterSettings settings = load_printer_settings(name);
            if (settings.profile_path.isEmpty())
                continue;
            bool listed = false;
            for (const auto& p : profiles)
                listed = listed || (p->path() == settings.profile_path && p->intent() == settings.intent);
            if (listed)
                continue;
            profiles.push_back(OutputProfile::open(settings.profile_path, settings.intent));
            names << name + QStringLiteral(" — ") + QFileInfo(settings.profile_path).fileName();
        } catch (const std::exception&) {
            continue;   // unreadable settings or profile: its prints say so; nothing to offer
        }
    }
    PdfSaveChoice choice;
    if (profiles.empty()) {
        choice.path = with_pdf_suffix(dialogs::save_file(parent, caption, start_dir, filter));
        return choice;
    }
    int chosen = 0;
    choice.path = with_pdf_suffix(dialogs::save_file_with_choice(
        parent, caption, start_dir, filter, QStringLiteral("ملف ألوان الطابعة:"), names, chosen));
    if (!choice.path.isEmpty() && chosen > 0 && chosen <= int(profiles.size()))
        choice.colour.profile = profiles[std::size_t(chosen - 1)];
    return choice;
}

}  // namespace vantorel
