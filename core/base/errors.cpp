// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/base/errors.h"

#include <new>

namespace vantorel {

// Sorts caught exceptions into kinds and builds the errors for failed allocations and writes.
// Sorting goes by runtime type, so subclasses such as PdfError answer with the kind and path they
// were built with, while a bare std::bad_alloc counts as OutOfMemory and has no path.
ErrorKind error_kind(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const VantorelError*>(&e))
        return error->kind();
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return ErrorKind::OutOfMemory;
    return ErrorKind::Failed;
}

QString error_path(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const VantorelError*>(&e))
        return error->path();
    return QString();
}

VantorelError out_of_memory_error(const QString& what, int w_px, int h_px, double w_cm,
                                  double h_cm, int dpi, const QString& from_path)
{
    QString text = QString("not enough memory for %1 of %2 x %3 px (%4 x %5 cm at %6 DPI)")
                       .arg(what).arg(w_px).arg(h_px).arg(w_cm).arg(h_cm).arg(dpi);
    // Appended after the arg() calls, so a "%2" inside a file name is not taken for a marker.
    if (!from_path.isEmpty())
        text += " from " + from_path;
    return VantorelError(ErrorKind::OutOfMemory, from_path, text);
}

VantorelError out_of_memory_error(const QString& what, const QString& from_path)
{
    return VantorelError(ErrorKind::OutOfMemory, from_path,
                         "not enough memory for " + what
                             + (from_path.isEmpty() ? QString() : " from " + from_path));
}

// Case is ignored and part of the reason is enough: "No space left on device" gives DiskFull. An
// unrecognised or empty reason gives OutputRefused.
ErrorKind write_failure_kind(const QString& system_reason)
{
    // The system's own words for ENOSPC and EDQUOT, and Windows' ERROR_DISK_FULL and
    // ERROR_HANDLE_DISK_FULL: the one place they are read.
    for (const char* words : {"No space left", "Disk quota exceeded", "not enough space", "disk is full",
                              "disk full"})
        if (system_reason.contains(QLatin1String(words), Qt::CaseInsensitive))
            return ErrorKind::DiskFull;
    return ErrorKind::OutputRefused;
}

}  // namespace vantorel
