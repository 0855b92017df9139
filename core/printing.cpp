/*
 * Hands a list of images out one at a time through a callable, while the print and PDF functions
 * throw at once without using an argument: PrintError for printing, VantorelError for PDF export.
 */
#include "core/printing.h"

#include "core/errors.h"

#include <memory>

// Placeholder until the PDF writer and the print path land.

ImageProducer images_of(std::vector<QImage> images)
{
    auto shared = std::make_shared<std::vector<QImage>>(std::move(images));
    // The position is shared, so copies of the callable continue one sequence instead of each
    // starting over.
    auto next = std::make_shared<std::size_t>(0);
    return [shared, next]() -> std::optional<QImage> {
        // An empty list ends here on the first call, and an exhausted one on each later call.
        if (*next >= shared->size())
            return std::nullopt;
        return (*shared)[(*next)++];
    };
}

void print_image(const QImage&, double, double, const QString&, const std::optional<QString>&, int)
{
    throw PrintError("Print failed: printing is not available yet");
}

void print_pages(const ImageProducer&, double, double, const QString&, const std::optional<QString>&, int)
{
    throw PrintError("Print failed: printing is not available yet");
}

void export_as_pdf(const QImage&, double, double, const QString&)
{
    throw VantorelError("PDF export is not available yet");
}

void export_multi_page_pdf(const ImageProducer&, double, double, const QString&, const ProgressCallback&)
{
    throw VantorelError("PDF export is not available yet");
}

QString _export_temp_pdf(const QImage&, double, double)
{
    throw VantorelError("PDF export is not available yet");
}
