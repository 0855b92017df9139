#pragma once
// Core reports failures by throwing; windows catch them in their handlers and show the text.
// Messages are UTF-8 and name the file or item concerned.
#include <QString>
#include <stdexcept>
#include <string>

namespace vantorel {

class VantorelError : public std::runtime_error
{
public:
    explicit VantorelError(const std::string& message) : std::runtime_error(message) {}
    explicit VantorelError(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit VantorelError(const char* message) : std::runtime_error(message) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// An image file that cannot be opened, decoded or is implausibly large.
class ImageError : public VantorelError { using VantorelError::VantorelError; };

// presets.json that cannot be read, parsed or holds an unusable record; names the file.
class PresetsError : public VantorelError
{
public:
    PresetsError(const QString& path, const QString& problem)
        : VantorelError(path + ": " + problem), file_path(path), problem_text(problem) {}
    QString file_path;
    QString problem_text;
};

// A PDF that cannot be opened, is damaged or protected, or a page outside it.
class PdfError : public VantorelError { using VantorelError::VantorelError; };

// A print that could not be handed to the printer.
class PrintError : public VantorelError { using VantorelError::VantorelError; };

// Where a canvas, sheet or tile cannot be allocated: its size in pixels and centimetres tells
// a mistyped size apart from a machine short of memory.
inline VantorelError out_of_memory_error(const QString& what, int w_px, int h_px, double w_cm,
                                         double h_cm, int dpi)
{
    return VantorelError(QString("not enough memory for %1 of %2 x %3 px (%4 x %5 cm at %6 DPI)")
                             .arg(what).arg(w_px).arg(h_px).arg(w_cm).arg(h_cm).arg(dpi));
}

// The text of any exception, for a status line.
inline QString error_text(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace vantorel
