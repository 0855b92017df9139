// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Why something failed, told to the operator in Arabic. Core errors carry English text naming
// the file or the printer (what the command line prints); a window shows a short Arabic reason
// for the kind of failure and keeps the English text for the tooltip.
#include "core/base/errors.h"

#include <QString>

#include <exception>

class QLabel;

namespace vantorel {

// The Arabic reason for a failure of this kind; empty for a kind told only by its English text.
QString operator_reason(ErrorKind kind);

// The Arabic reason for a failure, chosen by its kind (error_kind): no default printer, no print
// server, the print tool failed or timed out, an unreadable image, a size with no pixels, a
// damaged presets file, an unreadable or protected PDF, a full disk, not enough memory, an
// output that cannot be written; the English text alone for anything else.
QString operator_reason(const std::exception& error);

// prefix + the Arabic reason; the English detail is what the caller puts in the tooltip.
QString failure_text(const QString& prefix, const std::exception& error);

// Sets a status line: its first line shown, the whole text and the English detail in the tooltip.
void set_status_line(QLabel* label, const QString& text, const QString& detail = QString());

}  // namespace vantorel
