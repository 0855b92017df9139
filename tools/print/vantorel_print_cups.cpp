// SPDX-License-Identifier: AGPL-3.0-or-later
// The print tool off Windows: hands the PDF to the CUPS queue at 100 % scale. A queue given a PDF
// alone puts its default media (often A4) in place of the page size and may scale the page onto
// it, so the job carries its own size as the media together with "no scaling". A job's media is
// one size for all its pages, so a document whose pages differ (pages cut from a roll, the last
// one shorter) goes as one job per run of pages of the same size, in page order, each with its
// page range and its own media: a roll printer then cuts every page at its own length.
#include "tools/print/print_tool.h"

#include <cups/cups.h>
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vantorel::print_tool {

namespace {

struct PageSizes
{
    std::vector<std::pair<float, float>> pages_pt;   // width, height as shown (rotation applied)
};

void quiet(void*, const char*) {}

// Reads every page's size. Returns false with `problem` set for a file MuPDF cannot open.
bool read_page_sizes(const std::string& path, PageSizes& sizes, std::string& problem)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx) {
        problem = "out of memory";
        return false;
    }
    fz_set_warning_callback(ctx, quiet, nullptr);
    fz_set_error_callback(ctx, quiet, nullptr);
    fz_document* doc = nullptr;
    int count = 0;
    bool ok = true;
    char message[256] = "";
    fz_var(doc);
    fz_try(ctx)
    {
        // The PDF reader alone, as the core library opens PDFs: the other document handlers
        // (XPS, EPUB, HTML, images) would only add MuPDF parts no job prints through here.
        doc = &pdf_open_document(ctx, path.c_str())->super;
        count = fz_count_pages(ctx, doc);
    }
    fz_catch(ctx)
    {
        ok = false;
        std::snprintf(message, sizeof message, "%s", fz_caught_message(ctx));
    }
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
        fz_catch(ctx)
        {
            ok = false;
            std::snprintf(message, sizeof message, "page %d: %s", i + 1, fz_caught_message(ctx));
        }
        sizes.pages_pt.emplace_back(r.x1 - r.x0, r.y1 - r.y0);
    }
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    if (!ok)
        problem = message;
    else if (sizes.pages_pt.empty())
        problem = "the document has no pages";
    return ok && !sizes.pages_pt.empty();
}

}  // namespace

int print_file(const Arguments& args)
{
    std::string problem;
    PageSizes sizes;
    if (!read_page_sizes(args.file, sizes, problem)) {
        std::fprintf(stderr, "vantorel-print: cannot read %s: %s\n", args.file.c_str(), problem.c_str());
        return EXIT_FAILED;
    }

    // NAME or NAME/INSTANCE, as lp takes it.
    std::string queue = args.printer, instance;
    if (const auto slash = queue.find('/'); slash != std::string::npos) {
        instance = queue.substr(slash + 1);
        queue.resize(slash);
    }
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), instance.empty() ? nullptr : instance.c_str());
    if (!dest) {
        // CUPS says "does not exist" also when there is no server to ask.
        http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
        if (!http) {
            std::fprintf(stderr, "vantorel-print: cannot reach the print server %s\n", cupsServer());
            return EXIT_FAILED;
        }
        httpClose(http);
        std::fprintf(stderr, "vantorel-print: unknown printer \"%s\": %s\n", args.printer.c_str(), cupsLastErrorString());
        return EXIT_FAILED;
    }

    // The page size in millimetres to 0.01 mm (0.03 pt), which CUPS matches to a named size of
    // the printer when one is that size. Consecutive pages of the same media form one job.
    struct Run
    {
        std::string media;
        int first = 0, last = 0;   // 1-based page numbers
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < sizes.pages_pt.size(); ++i) {
        const auto [w_pt, h_pt] = sizes.pages_pt[i];
        char media[96];
        std::snprintf(media, sizeof media, "Custom.%.2fx%.2fmm", double(w_pt) * 25.4 / 72.0,
                      double(h_pt) * 25.4 / 72.0);
        if (!runs.empty() && runs.back().media == media)
            runs.back().last = int(i) + 1;
        else
            runs.push_back({media, int(i) + 1, int(i) + 1});
    }

    const std::string title = base_name(args.file);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Run& run = runs[r];
        cups_option_t* options = nullptr;
        int num_options = 0;
        num_options = cupsAddOption("media", run.media.c_str(), num_options, &options);
        num_options = cupsAddOption("print-scaling", "none", num_options, &options);
        num_options = cupsAddOption("fit-to-page", "false", num_options, &options);
        if (runs.size() > 1) {
            const std::string range = std::to_string(run.first) + "-" + std::to_string(run.last);
            num_options = cupsAddOption("page-ranges", range.c_str(), num_options, &options);
        }
        // The queue's saved defaults (lpoptions) as lp applies them, except those that would
        // change the page size, the scale or the pages again.
        static const char* const SIZE_OR_SCALE[] = {"PageSize", "PageRegion", "media", "media-col",
                                                    "scaling", "natural-scaling", "fitplot",
                                                    "number-up", "ppi", "page-ranges"};
        for (int i = 0; i < dest->num_options; ++i) {
            const char* name = dest->options[i].name;
            bool excluded = cupsGetOption(name, num_options, options) != nullptr;
            for (const char* s : SIZE_OR_SCALE)
                excluded = excluded || std::strcmp(name, s) == 0;
            if (!excluded)
                num_options = cupsAddOption(name, dest->options[i].value, num_options, &options);
        }
        const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, dest->name, args.file.c_str(), title.c_str(),
                                       num_options, options);
        const std::string error = job ? std::string() : cupsLastErrorString();
        cupsFreeOptions(num_options, options);
        if (job == 0) {
            // Pages already handed over stay queued: say which ones did not go.
            std::string pages;
            if (runs.size() > 1)
                pages = " (pages " + std::to_string(run.first) + " to " + std::to_string(sizes.pages_pt.size())
                        + (r > 0 ? " not sent; pages before them were" : " not sent") + ")";
            std::fprintf(stderr, "vantorel-print: CUPS did not accept the job for \"%s\"%s: %s\n",
                         args.printer.c_str(), pages.c_str(), error.c_str());
            cupsFreeDests(1, dest);
            return EXIT_FAILED;
        }
    }
    cupsFreeDests(1, dest);
    return 0;
}

}  // namespace vantorel::print_tool
