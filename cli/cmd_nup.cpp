// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-cli nup DOC.pdf --per-sheet N --sheet SIZE [--pages LIST] [--no-guides] [--mirror]
//                  [--dpi N] (-o OUT.pdf | --print [--printer NAME])
#include "cli/cli.h"
#include "cli/cli_common.h"
#include "cli/page_progress.h"
#include "core/store/presets.h"
#include "core/base/errors.h"
#include "core/pdf/page_list.h"
#include "core/pdf/nup.h"
#include "core/output/printing.h"

#include <memory>
#include <numeric>

namespace vantorel {

namespace {

// Places chosen pages of a PDF several to a sheet and sends the sheets to a PDF file or a printer.
// The sheets pass through a chain of ImageProducer callables: the innermost makes a sheet,
// with_proof wraps it, and the export or print call at the end pulls from the chain until it gets
// an empty optional. Options are checked before the document is read, except the page list, which
// needs the page count. The sheet total is worked out before the first sheet so that progress has
// an end to count towards.
int run_nup(const QStringList& argv)
{
    ArgReader args(argv);
    const std::optional<QString> per_sheet_text = args.value("--per-sheet");
    const std::optional<QString> sheet_text = args.value("--sheet");
    const std::optional<QString> pages_text = args.value("--pages");
    const bool guides = !args.flag("--no-guides");
    // Off unless asked: a PDF is usually laid out for plain paper, and scripts written before the
    // option existed keep their sheets. The window starts mirrored, as its transfer jobs want.
    const bool mirror = args.flag("--mirror");
    // The default goes through the same parser as a typed value, so both obey the range 1 to
    // MAX_DPI.
    const int dpi = parse_int_in(args.value("--dpi").value_or("300"), "--dpi", 1, MAX_DPI);
    OutputArgs out = read_output_args(args);
    read_colour_args(args, out);
    const QStringList pos = args.positionals();
    if (pos.size() != 1)
        throw UsageError("give exactly one DOC.pdf");
    if (!per_sheet_text)
        throw UsageError("--per-sheet is required");
    if (!sheet_text)
        throw UsageError("--sheet is required");
    const int per_sheet = parse_int_in(*per_sheet_text, "--per-sheet", 1, MAX_PER_SHEET);
    // With --print there is no OUT to check. Case is ignored, so sheets.PDF passes and sheets.png
    // is refused.
    if (!out.print && !out.out_path.endsWith(".pdf", Qt::CaseInsensitive))
        throw UsageError(("OUT must end in .pdf: " + out.out_path).toStdString());
    const SizeArg sheet = parse_size(*sheet_text, "--sheet");
    const QString pdf = pos.first();
    check_output_target(out.out_path, {pdf});

    const int page_count = get_pdf_page_count(pdf);
    std::vector<int> pages;
    if (pages_text) {
        // Pages are typed from 1 but kept as indices from 0, in the order typed: in a 12-page
        // document \"5-6, 2\" becomes 4, 5, 1. A bad list comes back as parsed.error, which is
        // turned into a usage error here.
        const PageList parsed = _parse_page_spec(*pages_text, page_count);
        if (!parsed.ok())
            throw UsageError(parsed.error.toStdString());
        pages = parsed.page_indices;
    } else {
        // Every page in document order: three pages give 0, 1, 2.
        pages.resize(std::size_t(page_count));
        std::iota(pages.begin(), pages.end(), 0);
    }
    // Reached with a document of zero pages and no --pages. It is the file that is at fault and
    // not the command line, hence PdfError and not UsageError.
    if (pages.empty())
        throw PdfError(ErrorKind::UnreadablePdf, pdf, pdf + ": the PDF has no pages");

    // Ten pages at four to a sheet make three sheets, the last one partly filled.
    const int sheets = count_nup_sheets_for_pages(pages, per_sheet);
    // Held by shared_ptr because the lambdas below capture it by value and may themselves be
    // copied; all copies have to report to the same object.
    auto progress = std::make_shared<PageProgress>(sheets, out.progress);
    NupSheet nup_sheet;
    nup_sheet.n_per_sheet = per_sheet;
    nup_sheet.sheet_width_cm = sheet.width_cm;
    nup_sheet.sheet_height_cm = sheet.height_cm;
    nup_sheet.dpi = dpi;
    nup_sheet.draw_cut_guides = guides;
    nup_sheet.mirror = mirror;
    ImageProducer producer = with_proof(iter_nup_sheets_for_pages(pdf, pages, nup_sheet), out, dpi);
    if (out.print) {
        // The print path has no page callback: count the sheets as they are handed over.
        auto handed = std::make_shared<int>(0);
        // The count sits behind a pointer because this lambda is not mutable and a copy of it must
        // go on with the same number. An empty result marks the end and is not counted.
        ImageProducer counted = [producer, progress, handed]() -> std::optional<QImage> {
            std::optional<QImage> sheet_image = producer();
            if (sheet_image)
                progress->page_done(++*handed);
            return sheet_image;
        };
        // An empty printer name is handed on as nullopt, so that \"none named\" is never mistaken
        // for a printer whose name is blank.
        print_pages(pages_of_size(counted, sheet.width_cm, sheet.height_cm), sumatra_path(),
                    out.printer.isEmpty() ? std::nullopt : std::optional<QString>(out.printer),
                    PRINT_PAGES_TIMEOUT_S, out.colour);
    } else {
        // Here progress moves when a page has been written, as reported by the export, and not
        // when the sheet is produced.
        export_pdf(pages_of_size(producer, sheet.width_cm, sheet.height_cm), out.out_path,
                   [progress](int written) { progress->page_done(written); }, out.colour);
    }
    return 0;
}

CliHelp nup_help()
{
    CliHelp help;
    help.summary = "pages of a PDF, chosen and reordered, placed N to a sheet";
    help.description =
        "PDF N-up: the chosen pages of DOC.pdf rendered and placed PER-SHEET to a sheet, in the "
        "order given, with cut guides; one sheet after another into OUT.pdf or to the printer.";
    help.options = {
        {"DOC.pdf", "the document", CliValues::Files},
        {"--per-sheet N", QString("pages on each sheet, a whole number from 1 to %1").arg(MAX_PER_SHEET)},
        size_option("--sheet SIZE", "the sheet", CliValues::SheetKeys),
        {"--pages LIST", "the pages and ranges to place, counted from 1, in the order given, for "
                         "example \"1, 5-8, 12\" (default: every page in document order)"},
        {"--no-guides", "leave out the cut guides (default: drawn)"},
        {"--mirror", "mirror the whole sheet left to right, for artwork printed onto transfer paper "
                     "(default: not mirrored)"},
        dpi_option(),
    };
    // The shared options are appended after the command's own, so they come last in the list.
    for (CliOption& o : output_options(true))
        help.options.push_back(std::move(o));
    for (CliOption& o : colour_options())
        help.options.push_back(std::move(o));
    help.options.push_back(progress_option());
    return help;
}

const CliRegistrar registrar({"nup",
                              "nup DOC.pdf --per-sheet N --sheet SIZE [--pages LIST] [--no-guides] "
                              "[--mirror] [--dpi N] (-o OUT.pdf | --print [--printer NAME]) [--progress]"
                              " [--profile FILE.icc [--intent INTENT]] [--proof PREVIEW.png]",
                              run_nup, true, nup_help});
}  // namespace

}  // namespace vantorel
