// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Printing through the real test print server (scripts/print-server, started by scripts/test):
// a private cupsd with a cups-pdf queue as the default printer, which writes one PDF per job
// into a folder, and a second such queue that is not the default. Tests that print for real check the server first and skip without it:
//
//     const auto server = test_print_server();
//     if (!server) GTEST_SKIP() << NO_PRINT_SERVER;         // QSKIP(NO_PRINT_SERVER) in Qt Test
//     PrintCapture capture(*server);                        // before printing
//     print_pages(single_page(image, 10.0, 5.0), sumatra_path());   // to the default printer
//     const QStringList pdfs = capture.wait_for_pdfs(1);    // the queue's output, job order
//     const auto sizes = pdf_page_sizes_pt(pdfs.at(0));
//
// Test processes run in parallel against one server, so a PrintCapture holds a lock on the
// output folder for its lifetime: hold one around every print that reaches the queue, or its
// PDF may be taken for another test's.
#include "core/platform/platform.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

struct TestPrintServer
{
    QString printer;      // the queue's name
    QString output_dir;   // where the queue writes its PDFs
};

inline constexpr const char* NO_PRINT_SERVER =
    "no test print server (VANTOREL_TEST_PRINT_OUT unset): run the tests through scripts/test";

// The server described by the environment scripts/print-server exports, or nothing.
std::optional<TestPrintServer> test_print_server();

// The same server's second queue, which is not the default and writes into a folder of its
// own: a print that names it is seen there and nowhere else. Nothing without the server.
std::optional<TestPrintServer> test_print_server_second_queue();

class PrintCapture
{
public:
    // Waits (at most lock_timeout_ms) for other captures on the same server to end, then notes
    // the PDFs already there. Throws std::runtime_error when the lock cannot be had.
    explicit PrintCapture(const TestPrintServer& server, int lock_timeout_ms = 300000);
    ~PrintCapture();
    PrintCapture(const PrintCapture&) = delete;
    PrintCapture& operator=(const PrintCapture&) = delete;

    // The paths of `count` PDFs the queue finished since construction, in job order. Throws
    // std::runtime_error naming what arrived when they are not all there within timeout_ms.
    QStringList wait_for_pdfs(int count = 1, int timeout_ms = 60000);

private:
    TestPrintServer server_;
    QStringList before_;
    std::shared_ptr<platform::FileLock> lock_;
};

// Page sizes of a PDF in points (MuPDF's page bounds, rotation applied). Throws
// std::runtime_error for a file MuPDF cannot open.
std::vector<QSizeF> pdf_page_sizes_pt(const QString& path);

// The file's structure checked: MuPDF reads it strictly in process (no repair of the
// cross-reference table, every object parsed, every stream decoded, every page loaded), and on
// Linux `qpdf --check` passes too, a second reader written apart from the first. Returns nothing
// when all is well, else the first complaint.
std::optional<std::string> pdf_check_problems(const QString& path);

// A path as MuPDF takes it: UTF-8 on Windows (it opens files with the wide API), the file
// system's bytes elsewhere.
QByteArray mupdf_path(const QString& path);

// Renders one page (0-based) with MuPDF through the scale matrix (sx, sy), RGB without alpha, as
// Format_RGB888. Throws std::runtime_error for a file or page MuPDF cannot render.
QImage render_pdf_page(const QString& path, int page_index, double sx, double sy);

// Writes an executable /bin/sh script (POSIX) at dir/name with the given body and returns its
// path: a stand-in print tool for tests of failures ("exit 1", "sleep 600", recording "$@").
QString write_tool_script(const QString& dir, const QString& name, const QByteArray& body);

// Sets (or with nullopt, removes) an environment variable for the object's lifetime.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray name_;
    std::optional<QByteArray> old_;
};

}  // namespace vantorel
