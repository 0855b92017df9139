// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The one print-and-save flow of every window that outputs pages: the window held still while
// the job runs (busy state, wait cursor), a progress dialog with a cancel button, and the outcome
// as a status text.
//
// Pages come from a lazy sequence and go straight to the PDF writer, which composes the next page
// on a thread of its own while the current one is encoded, so memory holds two 300 DPI pages
// however long the job, and the window's own thread never composes: it encodes, writes and keeps
// the window painted. A cancelled or failed save leaves the file at the chosen path as it was:
// the writer replaces it only with a complete document, and a cancel fails the job instead of
// ending it. A print writes a temporary PDF, hands it to the print tool only when complete (the
// window painted while the tool runs, its input held), and deletes it in every outcome.
#include "core/output/printing.h"

#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <vector>


class QWidget;

namespace vantorel {

// Progress of a many-page job, with its cancel button. A click on the button is delivered while
// update_progress lets pending events run and is seen by the next call of update_progress; the
// sheet taken from the sequence after that is composed and dropped (or the sequence's end is
// reached), and the job fails with OutputCancelled. A click during the last sheet is seen by no
// callback: the job completes. Jobs expected to take under half a second never show the dialog.
// With the writer a sheet ahead, "taken after that" is the sheet asked for when the one just
// written was taken: update_progress throws the cancel, and the writer lets that sheet finish
// and drops it.
class PageProgress
{
public:
    PageProgress(QWidget* parent, const QString& text, int total_pages);
    ~PageProgress();
    PageProgress(const PageProgress&) = delete;
    PageProgress& operator=(const PageProgress&) = delete;

    // The writer's progress callback: pages written so far. Throws OutputCancelled once it has
    // seen a click on the cancel button.
    void update_progress(int pages_written);
    // Hands on the sheets of `sheets` one by one until a cancel has been seen; may run on the
    // writer's composing thread.
    ImageProducer cancelled_iter(ImageProducer sheets);
    bool cancelled() const { return cancelled_; }
    QProgressDialog* dialog() const { return dialog_; }

    // Tests stand in for the operator here: called where update_progress lets pending events run,
    // so a dialog()->cancel() from it is a click delivered in that callback.
    static std::function<void(PageProgress&, int pages_written)>& test_hook();

    // For a one-page job, whose page is made away from the window's thread: notes a click on the
    // cancel button (called while the window waits for the page).
    void note_cancel();

private:
    QPointer<QProgressDialog> dialog_;
    std::atomic<bool> cancelled_ = false;   // set on the window's thread, read on the writer's
};

// Thrown through the PDF writer when the operator cancelled, so no partial file replaces anything.
class OutputCancelled : public std::runtime_error
{
public:
    OutputCancelled() : std::runtime_error("cancelled by the operator") {}
};

// A window's texts for print and save, as the operator reads them.
struct PageOutputTexts
{
    QString print_progress;       // in the progress dialog (and the status line) while composing
    QString print_sending;        // in the status line while the print tool runs; may be empty
    QString print_done;
    QString print_cancelled;
    QString print_error_prefix;   // followed by the failure's text
    QString save_progress;
    QString save_done;
    QString save_cancelled;
    QString save_error_prefix;
};

enum class OutputOutcome { Done, Cancelled, Failed };

struct OutputResult
{
    OutputOutcome outcome = OutputOutcome::Done;
    QString status_text;    // what the status line shows now
    QString error_detail;   // the failure's own text, empty unless Failed
    // The failure itself, for a window that tells the operator its reason by the error's kind.
    std::exception_ptr error;
};

// One page's physical size.
struct PageSize
{
    double width_cm = 0.0;
    double height_cm = 0.0;
};

// What every window hands over: its lazy pages, how many there are and their physical size.
// Pages that differ in size (cut from a roll, each as long as it needs) list one size per page in
// page_sizes, which then takes the place of width_cm x height_cm; a page beyond the list fails
// the job. Empty: every page is width_cm x height_cm.
//
// A job of one page may give that page straight as its print file's PNG instead (png_page, which
// then takes the place of pages): a single design is compressed while its source is still being
// decoded, much faster than composing the whole canvas first and encoding it afterwards.
//
// One-page jobs are made and written on a thread of their own while the window stays painted,
// behind the same progress dialog (shown after half a second, with its cancel button); a cancel
// is seen once the page is made, which is then dropped: nothing is saved or printed.
struct PageJob
{
    ImageProducer pages;
    int total_pages = 0;
    double width_cm = 0.0;
    double height_cm = 0.0;
    std::vector<PageSize> page_sizes;
    PagePngMaker png_page = {};
    // What the window chose for its pages' output; a print adds the printer's own settings to it
    // (printer_adjustment), a save applies it as it is.
    OutputAdjustment chosen = {};
    // How long the print tool may take: a single page gets the shorter limit.
    int print_timeout_s = PRINT_PAGES_TIMEOUT_S;
};

// Holds a window still for one job: sets `busy`, runs `refresh` so the window disables its
// inputs, shows the wait cursor; all undone when the guard goes, on every path.
class BusyGuard
{
public:
    BusyGuard(bool& busy, std::function<void()> refresh);
    ~BusyGuard();
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& busy_;
    std::function<void()> refresh_;
};

// Prints the job's pages as one print job (to printer_name, else the default printer).
// `set_status` receives the progress texts as they happen; the result carries the last one.
OutputResult print_page_job(QWidget* parent, const PageJob& job, const QString& sumatra_path,
                            const std::optional<QString>& printer_name,
                            const PageOutputTexts& texts,
                            const std::function<void(const QString&)>& set_status);

// Whether a print to printer_name (the default printer when absent) is colour-managed, and with
// which intent: a window composing a sheet from several files then brings each from its own
// profile to sRGB as it loads. Nothing for a printer without a profile, or whose settings cannot
// be read (the print itself reports that).
std::optional<RenderingIntent> print_sources_to_srgb(const std::optional<QString>& printer_name);

// Saves the job's pages as one PDF at path, through `colour`'s profile when it names one (the
// save dialog's choice), never the printers' own.
OutputResult save_page_job(QWidget* parent, const PageJob& job, const QString& path,
                           const PageOutputTexts& texts,
                           const std::function<void(const QString&)>& set_status,
                           const OutputAdjustment& colour = {});

// The path with ".pdf" appended unless it already ends so, in any case ("x.PDF" stays).
QString with_pdf_suffix(const QString& path);

// What the save dialog returns: the path with its ".pdf" ending (empty when the operator
// cancelled) and the profile the PDF's colours go through, none unless chosen in the list.
struct PdfSaveChoice
{
    QString path;
    OutputAdjustment colour;
};

// The save dialog every window shows for a PDF ("حفظ كملف PDF", "ملفات PDF (*.pdf)"). When a
// printer here has a usable profile, a list under the file name offers it ("بدون تحويل الألوان"
// first and chosen): a PDF sent to another shop's RIP must keep its colours, so a profile is
// used only when the operator names it for this file.
PdfSaveChoice ask_pdf_save(QWidget* parent, const QString& start_dir = QString());

}  // namespace vantorel
