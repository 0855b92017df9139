// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Core reports failures by throwing; windows catch them in their handlers and show the text.
// Messages are UTF-8 and name the file or item concerned.
//
// Every error also carries its kind and, where one file is at fault, that file's path. Windows
// choose the operator's Arabic reason by the kind, the multi-design window finds the failing
// design by the path, and the command line chooses its exit status by the kind: the English text
// can be reworded without changing any of them.
#include <QString>
#include <cstddef>
#include <exception>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>

namespace vantorel {

// What went wrong, as far as whoever reads the error must tell it apart. Add a kind where a
// window or the command line has to answer a failure differently; otherwise Failed is right.
enum class ErrorKind {
    Failed,                   // the work failed for a reason told only by the text
    BadUsage,                 // the command line or a value the caller gave cannot be used
    SizeTooSmall,             // a size that comes to no pixels (or is not positive)
    SizeTooLarge,             // a size too large to count in whole pixels or to print
    OverlapTooWide,           // a poster's overlap as wide as its sheet
    UnreadableImage,          // missing, not a file, empty, damaged or implausibly large
    UnreadablePdf,            // missing, damaged, or a page outside it
    ProtectedPdf,             // a PDF that needs a password
    DamagedPresets,           // presets.json that cannot be read or holds an unusable record
    NoPrinter,                // no default printer is set
    PrintServiceUnreachable,  // the print server cannot be reached
    PrintToolFailed,          // the print tool could not be started or ended with a failure
    TimedOut,                 // the print tool did not finish in its time and was stopped
    DiskFull,                 // an output could not be written for want of space
    OutOfMemory,              // what was being made did not fit in memory
    OutputRefused,            // an output target that cannot be written (permissions, a folder)
};

// Every kind, in declaration order: for tables that must cover them all.
inline constexpr ErrorKind ALL_ERROR_KINDS[] = {
    ErrorKind::Failed,          ErrorKind::BadUsage,         ErrorKind::SizeTooSmall,
    ErrorKind::SizeTooLarge,    ErrorKind::OverlapTooWide,   ErrorKind::UnreadableImage,
    ErrorKind::UnreadablePdf,   ErrorKind::ProtectedPdf,     ErrorKind::DamagedPresets,
    ErrorKind::NoPrinter,       ErrorKind::PrintServiceUnreachable, ErrorKind::PrintToolFailed,
    ErrorKind::TimedOut,        ErrorKind::DiskFull,         ErrorKind::OutOfMemory,
    ErrorKind::OutputRefused,
};
// A kind added to the enum must be added above too (at the end, OutputRefused moving up).
static_assert([] {
    for (std::size_t i = 0; i < std::size(ALL_ERROR_KINDS); ++i)
        if (ALL_ERROR_KINDS[i] != ErrorKind(i))
            return false;
    return std::size(ALL_ERROR_KINDS) == std::size_t(ErrorKind::OutputRefused) + 1;
}(), "ALL_ERROR_KINDS lists every ErrorKind in order");

// The command line's exit status: 2 when the command line is wrong, 1 when the work failed.
constexpr int EXIT_WORK_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int exit_status(ErrorKind kind)
{
    return kind == ErrorKind::BadUsage ? EXIT_USAGE : EXIT_WORK_FAILED;
}

class VantorelError : public std::runtime_error
{
public:
    // Failed and no file: for throw sites that need neither.
    explicit VantorelError(const std::string& message) : std::runtime_error(message) {}
    explicit VantorelError(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit VantorelError(const char* message) : std::runtime_error(message) {}
    // path is the one file at fault (empty when none is, or several are).
    VantorelError(ErrorKind kind, const QString& path, const QString& message)
        : std::runtime_error(message.toStdString()), kind_(kind), path_(path) {}

    QString text() const { return QString::fromUtf8(what()); }
    ErrorKind kind() const { return kind_; }
    const QString& path() const { return path_; }

private:
    ErrorKind kind_ = ErrorKind::Failed;
    QString path_;
};

// An image file that cannot be opened, decoded or is implausibly large. Without a kind it is
// an unreadable image.
class ImageError : public VantorelError
{
public:
    explicit ImageError(const std::string& message)
        : VantorelError(ErrorKind::UnreadableImage, QString(), QString::fromStdString(message)) {}
    explicit ImageError(const QString& message)
        : VantorelError(ErrorKind::UnreadableImage, QString(), message) {}
    explicit ImageError(const char* message)
        : VantorelError(ErrorKind::UnreadableImage, QString(), QString::fromUtf8(message)) {}
    ImageError(ErrorKind kind, const QString& path, const QString& message)
        : VantorelError(kind, path, message) {}
};

// presets.json that cannot be read, parsed or holds an unusable record; names the file.
class PresetsError : public VantorelError
{
public:
    PresetsError(const QString& path, const QString& problem)
        : VantorelError(ErrorKind::DamagedPresets, path, path + ": " + problem), file_path(path),
          problem_text(problem) {}
    QString file_path;
    QString problem_text;
};

// A PDF that cannot be opened, is damaged or protected, or a page outside it. Without a kind it
// is an unreadable PDF.
class PdfError : public VantorelError
{
public:
    explicit PdfError(const std::string& message)
        : VantorelError(ErrorKind::UnreadablePdf, QString(), QString::fromStdString(message)) {}
    explicit PdfError(const QString& message)
        : VantorelError(ErrorKind::UnreadablePdf, QString(), message) {}
    explicit PdfError(const char* message)
        : VantorelError(ErrorKind::UnreadablePdf, QString(), QString::fromUtf8(message)) {}
    PdfError(ErrorKind kind, const QString& path, const QString& message)
        : VantorelError(kind, path, message) {}
};

// A print that could not be handed to the printer. Without a kind the print tool failed.
class PrintError : public VantorelError
{
public:
    explicit PrintError(const std::string& message)
        : VantorelError(ErrorKind::PrintToolFailed, QString(), QString::fromStdString(message)) {}
    explicit PrintError(const QString& message)
        : VantorelError(ErrorKind::PrintToolFailed, QString(), message) {}
    explicit PrintError(const char* message)
        : VantorelError(ErrorKind::PrintToolFailed, QString(), QString::fromUtf8(message)) {}
    PrintError(ErrorKind kind, const QString& path, const QString& message)
        : VantorelError(kind, path, message) {}
};

// The kind of any exception: a VantorelError's own, OutOfMemory for a std::bad_alloc that no
// boundary has turned into a named error, Failed for anything else.
ErrorKind error_kind(const std::exception& e);

// The one file an exception names, if it is a VantorelError that names one.
QString error_path(const std::exception& e);

// Where a canvas, sheet or tile cannot be allocated: what was being made, from which file
// (empty when it comes from no one file), and its size in pixels and centimetres, which tells a
// mistyped size apart from a machine short of memory.
VantorelError out_of_memory_error(const QString& what, int w_px, int h_px, double w_cm,
                                  double h_cm, int dpi, const QString& from_path = QString());

// The same for what has no page size: "not enough memory for WHAT from PATH".
VantorelError out_of_memory_error(const QString& what, const QString& from_path);

// Runs work; a std::bad_alloc out of it (from this thread or a worker task) becomes the named
// out-of-memory error of what was being made from which file, and an out-of-memory error that
// names no file gains this one. Other errors pass unchanged.
template <typename Work>
decltype(auto) naming_out_of_memory(const QString& what, int w_px, int h_px, double w_cm,
                                    double h_cm, int dpi, const QString& from_path, Work&& work)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        throw out_of_memory_error(what, w_px, h_px, w_cm, h_cm, dpi, from_path);
    } catch (const VantorelError& e) {
        if (e.kind() != ErrorKind::OutOfMemory || !e.path().isEmpty() || from_path.isEmpty())
            throw;
        throw VantorelError(ErrorKind::OutOfMemory, from_path, e.text() + " from " + from_path);
    }
}

// The kind of a failed write from the system's own reason ("No space left on device" on POSIX,
// "There is not enough space on the disk." on Windows): a full disk, or a refused target.
ErrorKind write_failure_kind(const QString& system_reason);

// The text of any exception, for a status line.
inline QString error_text(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace vantorel
