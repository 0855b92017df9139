// SPDX-License-Identifier: AGPL-3.0-or-later
#include "tests/support/print_output.h"

#include "core/platform/platform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifndef _WIN32
#include <cups/cups.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace vantorel {

namespace {

QStringList pdfs_in(const QString& dir)
{
    return QDir(dir).entryList({"*.pdf"}, QDir::Files, QDir::Name);
}

// cups-pdf names its files "...-job_N.pdf"; files without a number sort last, by name.
qint64 job_number(const QString& name)
{
    static const QRegularExpression re(R"(job_(\d+)\.pdf$)");
    const auto m = re.match(name);
    return m.hasMatch() ? m.captured(1).toLongLong() : qint64(1) << 40;
}

// A finished PDF ends with %%EOF (cups-pdf writes the file in place while Ghostscript runs).
bool looks_complete(const QString& path)
{
    QFile f(path);
    // The minimum of 64 bytes also keeps the seek below from going before the start of the file.
    if (!f.open(QIODevice::ReadOnly) || f.size() < 64)
        return false;
    // Looks through the last 32 bytes, since a line break may follow the marker.
    f.seek(f.size() - 32);
    return f.read(32).contains("%%EOF");
}

}  // namespace

std::optional<TestPrintServer> test_print_server()
{
    const QString out = qEnvironmentVariable("VANTOREL_TEST_PRINT_OUT");
    const QString printer = qEnvironmentVariable("VANTOREL_TEST_PRINTER");
    // A folder that no longer exists counts as no server, so the test skips and does not wait for
    // output.
    if (out.isEmpty() || printer.isEmpty() || !QFileInfo(out).isDir())
        return std::nullopt;
    return TestPrintServer{printer, out};
}

std::optional<TestPrintServer> test_print_server_second_queue()
{
    const QString out = qEnvironmentVariable("VANTOREL_TEST_PRINT_OUT_2");
    const QString printer = qEnvironmentVariable("VANTOREL_TEST_PRINTER_2");
    // The first queue must be usable too, even when the second one's variables are set.
    if (!test_print_server() || out.isEmpty() || printer.isEmpty() || !QFileInfo(out).isDir())
        return std::nullopt;
    return TestPrintServer{printer, out};
}

PrintCapture::PrintCapture(const TestPrintServer& server, int lock_timeout_ms) : server_(server)
{
    try {
#ifdef _WIN32
        // Wine's spooler numbers the jobs of each program on its own, so two programs printing
        // at once may write the same spool file whatever queue they print to: one lock for all
        // the server's queues there, shared by the captures of one test (a test may watch both
        // queues at once).
        static std::mutex mutex;
        static std::weak_ptr<platform::FileLock> held;
        const std::lock_guard<std::mutex> guard(mutex);
        lock_ = held.lock();
        if (!lock_) {
            const auto first_queue = test_print_server();
            const QString lock_dir = first_queue ? first_queue->output_dir : server.output_dir;
            lock_ = std::make_shared<platform::FileLock>((lock_dir + "/.capture-lock").toStdString(),   // UTF-8
                                                         lock_timeout_ms);
            held = lock_;
        }
#else
        lock_ = std::make_shared<platform::FileLock>(
            QFile::encodeName(server.output_dir + "/.capture-lock").toStdString(), lock_timeout_ms);
#endif
    } catch (const platform::PlatformError& e) {
        throw std::runtime_error(std::string("PrintCapture: the print server stayed busy with another test (")
                                 + e.what() + ")");
    }
    before_ = pdfs_in(server.output_dir);
}

PrintCapture::~PrintCapture() = default;

// Polls the folder, comparing each look with the one before. count is a minimum: when more new
// files have arrived, all of them are returned.
QStringList PrintCapture::wait_for_pdfs(int count, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    QStringList fresh;
    QList<qint64> last_sizes;
    for (;;) {
        QStringList now;
        for (const QString& name : pdfs_in(server_.output_dir))
            if (!before_.contains(name))
                now << name;
        // Names with equal numbers, or without any, fall back to name order, which keeps the sort
        // consistent.
        std::sort(now.begin(), now.end(), [](const QString& a, const QString& b) {
            return job_number(a) != job_number(b) ? job_number(a) < job_number(b) : a < b;
        });
        // Complete when every file ends the PDF and its size held still since the last look.
        QList<qint64> sizes;
        bool complete = now.size() >= count;
        for (const QString& name : now) {
            const QString path = QDir(server_.output_dir).filePath(name);
            sizes << QFileInfo(path).size();
            complete = complete && looks_complete(path);
        }
        // last_sizes starts empty, so with at least one new file it takes two looks 150 ms apart
        // to succeed. A file that appears between looks changes the list's length and costs
        // another round. With count 0 and nothing new, the first look returns an empty list.
        if (complete && sizes == last_sizes) {
            for (const QString& name : now)
                fresh << QDir(server_.output_dir).filePath(name);
            return fresh;
        }
        last_sizes = sizes;
        // Tested after the look, so files that are ready on the last pass are still returned. The
        // message also lists files that were not finished.
        if (timer.elapsed() > timeout_ms)
            throw std::runtime_error("PrintCapture: expected " + std::to_string(count) + " PDF(s) from the queue within "
                                     + std::to_string(timeout_ms) + " ms, got: " + now.join(", ").toStdString());
        QThread::msleep(150);
    }
}

QByteArray mupdf_path(const QString& path)
{
#ifdef _WIN32
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

std::vector<QSizeF> pdf_page_sizes_pt(const QString& path)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        throw std::runtime_error("MuPDF: no context");
    fz_set_warning_callback(ctx, [](void*, const char*) {}, nullptr);
    fz_set_error_callback(ctx, [](void*, const char*) {}, nullptr);
    const QByteArray file = mupdf_path(path);
    std::vector<QSizeF> sizes;
    fz_document* doc = nullptr;
    int count = 0;
    bool ok = true;
    fz_var(doc);
    fz_try(ctx)
    {
        doc = &pdf_open_document(ctx, file.constData())->super;
        count = fz_count_pages(ctx, doc);
    }
    fz_catch(ctx) { ok = false; }
    for (int i = 0; ok && i < count; ++i) {
        fz_page* page = nullptr;
        fz_rect r{};
        fz_var(page);
        fz_var(i);
        fz_try(ctx)
        {
            page = fz_load_page(ctx, doc, i);
            r = fz_bound_page(ctx, page);
        }
        fz_always(ctx) { fz_drop_page(ctx, page); }
        fz_catch(ctx) { ok = false; }
        sizes.emplace_back(double(r.x1 - r.x0), double(r.y1 - r.y0));
    }
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    if (!ok)
        throw std::runtime_error("MuPDF cannot open " + path.toStdString());
    return sizes;
}

namespace {

// What MuPDF finds wrong with the file read strictly: a cross-reference table that needs
// rebuilding, an object that does not parse, a stream that does not decode, a page the page
// tree names but that does not load, anything it warns of. Nothing when all of it reads cleanly.
std::optional<std::string> mupdf_check_problems(const QString& path)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        return "MuPDF: no context";
    // MuPDF reads on past much of what it finds wrong (a stream that stops inflating, an object
    // not at its offset) with only a warning: the first warning is the file's fault.
    std::string warning;
    fz_set_warning_callback(ctx, [](void* first, const char* message) {
        if (auto* w = static_cast<std::string*>(first); w->empty())
            *w = message;
    }, &warning);
    fz_set_error_callback(ctx, [](void*, const char*) {}, nullptr);
    const QByteArray file = mupdf_path(path);
    pdf_document* doc = nullptr;
    int objects = 0, pages = 0;
    bool ok = true;
    char message[256] = "";
    fz_var(doc);
    fz_var(objects);
    fz_var(pages);
    fz_var(ok);
    fz_try(ctx)
    {
        doc = pdf_open_document(ctx, file.constData());
        objects = pdf_xref_len(ctx, doc);
        pages = pdf_count_pages(ctx, doc);
    }
    fz_catch(ctx)
    {
        ok = false;
        fz_strlcpy(message, fz_caught_message(ctx), sizeof message);
    }
    std::string problem = ok ? "" : std::string("cannot open it: ") + message;
    // Object 0 heads the free list; every other one the writer wrote must load, and its stream
    // decode through all of its filters.
    for (int num = 1; problem.empty() && num < objects; ++num) {
        fz_var(num);
        fz_try(ctx)
        {
            pdf_drop_obj(ctx, pdf_load_object(ctx, doc, num));
            if (pdf_obj_num_is_stream(ctx, doc, num))
                fz_drop_buffer(ctx, pdf_load_stream_number(ctx, doc, num));
        }
        fz_catch(ctx)
        {
            ok = false;
            fz_strlcpy(message, fz_caught_message(ctx), sizeof message);
        }
        if (!ok)
            problem = "object " + std::to_string(num) + ": " + message;
    }
    for (int i = 0; problem.empty() && i < pages; ++i) {
        fz_var(i);
        fz_try(ctx) { fz_drop_page(ctx, fz_load_page(ctx, &doc->super, i)); }
        fz_catch(ctx)
        {
            ok = false;
            fz_strlcpy(message, fz_caught_message(ctx), sizeof message);
        }
        if (!ok)
            problem = "page " + std::to_string(i + 1) + ": " + message;
    }
    // MuPDF mends a broken table silently, on opening or when an object is not where the table
    // says: a file that needed it is at fault, however well it then reads.
    if (problem.empty() && pdf_was_repaired(ctx, doc))
        problem = "its cross-reference table needed repair";
    if (problem.empty() && !warning.empty())
        problem = warning;
    pdf_drop_document(ctx, doc);
    fz_drop_context(ctx);
    if (problem.empty())
        return std::nullopt;
    return "MuPDF: " + path.toStdString() + ": " + problem;
}

}  // namespace

std::optional<std::string> pdf_check_problems(const QString& path)
{
    if (auto problem = mupdf_check_problems(path))
        return problem;
#ifdef _WIN32
    // qpdf is a Linux program here, which a Windows program under Wine cannot start.
    return std::nullopt;
#else
    const auto r = platform::run_process({"qpdf", "--check", QFile::encodeName(path).toStdString()}, 120000);
    if (r.outcome != platform::ProcessResult::Outcome::Exited)
        return "qpdf did not run: " + r.error;
    if (r.exit_code != 0)
        return "qpdf --check exit code " + std::to_string(r.exit_code) + ": " + r.stderr_text;
    return std::nullopt;
#endif
}

QImage render_pdf_page(const QString& path, int page_index, double sx, double sy)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        throw std::runtime_error("MuPDF: no context");
    fz_set_warning_callback(ctx, [](void*, const char*) {}, nullptr);
    fz_set_error_callback(ctx, [](void*, const char*) {}, nullptr);
    const QByteArray file = mupdf_path(path);
    fz_document* doc = nullptr;
    fz_pixmap* pix = nullptr;
    bool ok = true;
    fz_var(doc);
    fz_var(pix);
    fz_try(ctx)
    {
        doc = &pdf_open_document(ctx, file.constData())->super;
        pix = fz_new_pixmap_from_page_number(ctx, doc, page_index, fz_scale(float(sx), float(sy)),
                                             fz_device_rgb(ctx), 0);
    }
    fz_catch(ctx) { ok = false; }
    QImage image;
    if (ok) {
        const int w = fz_pixmap_width(ctx, pix), h = fz_pixmap_height(ctx, pix);
        const int stride = int(fz_pixmap_stride(ctx, pix));
        image = QImage(fz_pixmap_samples(ctx, pix), w, h, stride, QImage::Format_RGB888).copy();
    }
    fz_drop_pixmap(ctx, pix);
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    if (!ok)
        throw std::runtime_error("MuPDF cannot render page " + std::to_string(page_index) + " of " + path.toStdString());
    return image;
}

QString write_tool_script(const QString& dir, const QString& name, const QByteArray& body)
{
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("#!/bin/sh\n" + body + "\n") < 0)
        throw std::runtime_error("cannot write " + path.toStdString());
    // Closed before anyone runs it: Linux refuses to execute a file that is still open for
    // writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    return path;
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<QByteArray>& value) : name_(name)
{
    // old_ stays without a value when the variable was unset, so the destructor removes it again
    // and does not leave an empty one.
    if (qEnvironmentVariableIsSet(name))
        old_ = qgetenv(name);
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
#ifndef _WIN32
    // libcups reads its server from the environment once and keeps it.
    if (name_ == "CUPS_SERVER")
        cupsSetServer(nullptr);
#endif
}

ScopedEnv::~ScopedEnv()
{
    if (old_)
        qputenv(name_.constData(), *old_);
    else
        qunsetenv(name_.constData());
#ifndef _WIN32
    // Follows the restore above, so libcups goes back to the server the earlier environment names.
    if (name_ == "CUPS_SERVER")
        cupsSetServer(nullptr);
#endif
}

}  // namespace vantorel
