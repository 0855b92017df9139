// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/page_output.h"

#include "core/base/errors.h"
#include "core/platform/platform.h"
#include "core/store/printer_settings.h"
#include "ui/shared/background_work.h"
#include "ui/shared/dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

namespace vantorel {

namespace {

// A temporary PDF that is gone when the print is over, whatever happened.
struct TemporaryPdf
{
    QString path;
    TemporaryPdf()
    {
        QTemporaryFile file(QDir::tempPath() + "/vantorel-print-XXXXXX.pdf");
        // The QTemporaryFile only reserves a unique name: it is destroyed at the end of this
        // constructor, and auto-removal would delete the file before the writer and the printer
        // use the path.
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

void PageProgress::note_cancel()
{
    if (dialog_ && dialog_->wasCanceled())
        cancelled_ = true;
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
    // The lambda keeps this, so the PageProgress must outlive each use of the producer;
    // write_pages() holds it in its caller's optional.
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
    // Set before refresh_ runs, so the refresh sees the busy state. busy_ is a reference: the flag
    // must outlive the guard.
    busy_ = true;
    if (refresh_)
        refresh_();
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyGuard::~BusyGuard()
{
    QApplication::restoreOverrideCursor();
    // Cleared before refresh_ runs, so the refresh sees the idle state; this also happens when an
    // exception ends the scope.
    busy_ = false;
    if (refresh_)
        refresh_();
}

// ---------------------------------------------------------------------------------------------
// Print and save

namespace {

// The job's pages with their sizes, in order: each its own size from page_sizes when the job
// lists them, else all of the job's one size.
SizedPageProducer sized_pages(ImageProducer pages, const PageJob& job)
{
    if (job.page_sizes.empty())
        return pages_of_size(std::move(pages), job.width_cm, job.height_cm);
    return [pages = std::move(pages), sizes = job.page_sizes,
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

// Runs work on a lasting thread (run_on_lasting_thread: a thread that ended could crash in
// Qt's thread-local clean-up) and returns (or rethrows) once it has ended, the window
// painted meanwhile. The operator's input waits, as it does while any job holds a window still,
// except while the progress dialog is up: its modality then keeps clicks from the window, and its
// cancel button must be able to take one.
void run_painted(PageProgress* progress, const std::function<void()>& work)
{
    std::exception_ptr error;
    std::atomic<bool> done = false;
    run_on_lasting_thread([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;   // the last this task touches of the caller's
    });
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start(15);
    while (!done) {
        const bool dialog_up = progress && progress->dialog() && progress->dialog()->isVisible();
        loop.exec(dialog_up ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        if (progress)
            progress->note_cancel();
    }
    if (error)
        std::rethrow_exception(error);
}

// A job whose page comes as its PNG, as the writer's sequence: encoded with the writer's
// options, and dropped when the operator cancelled while it was being made.
SizedPageProducer png_job_page(PageProgress& progress, const PageJob& job)
{
    return single_png_page(
        [&progress, make = job.png_page](const PngEncodeOptions& options) {
            QByteArray png = make(options);
            if (progress.cancelled())
                throw OutputCancelled();
            return png;
        },
        job.width_cm, job.height_cm);
}

// Runs the writer over the job's pages: in the window's thread with the page count in the
// progress dialog when there are several, else on a thread of its own (run_painted), after one
// pass of pending events so that the progress text is painted before the work starts.
void write_pages(QWidget* parent, const PageJob& job, const QString& path,
                 const QString& progress_text, std::optional<PageProgress>& progress,
                 const OutputAdjustment& adjustment)
{
    if (job.total_pages > 1 && !job.png_page) {
        progress.emplace(parent, progress_text, job.total_pages);
        PageProgress& p = *progress;
        export_pdf(sized_pages(p.cancelled_iter(job.pages), job), path,
                   [&p](int written) { p.update_progress(written); }, adjustment);
        return;
    }
    progress.emplace(parent, progress_text, 0);   // no count: a busy bar
    PageProgress& p = *progress;
    p.update_progress(0);
    p.note_cancel();
    const SizedPageProducer page =
        job.png_page ? png_job_page(p, job) : sized_pages(p.cancelled_iter(job.pages), job);
    run_painted(&p, [&] { export_pdf(page, path, {}, adjustment); });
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
        write_pages(parent, job, pdf.path, texts.print_progress, progress,
                    printer_adjustment(printer, job.chosen));
        progress.reset();
        if (!texts.print_sending.isEmpty())
            set_status(texts.print_sending);
        // Up to the time limit: the window stays painted while the tool runs.
        run_painted(nullptr, [&] { print_pdf(pdf.path, sumatra_path, printer, job.print_timeout_s); });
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
        // The dialog's profile when it names one, and never a printer's size correction: a
        // file is not "for" a printer.
        OutputAdjustment adjustment = job.chosen;
        adjustment.scale_x = 1.0;
        adjustment.scale_y = 1.0;
        if (colour.profile)
            adjustment.profile = colour.profile;
        if (!colour.source_icc.isEmpty())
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
    // An empty path, which is what a cancelled dialog gives, stays empty instead of becoming
    // ".pdf". "a.PDF" is kept, "a" becomes "a.pdf" and "a.txt" becomes "a.txt.pdf".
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
