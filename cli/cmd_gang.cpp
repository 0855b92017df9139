// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-cli gang JOB.json [--roll] [--no-guides] [--dpi N] [--layout-json] (-o OUT.pdf | --print ...)
//
// A multi-design sheet job from a JSON file: every design with its size and copies, arranged onto
// as few sheets as possible, saved as one PDF or printed as one job. Sheets are composed as the
// writer asks for them, one ahead of the one being written, so a long job never holds more than
// two sheets in memory.
// With --roll the job goes onto a roll as wide as the sheet, in pages no longer than the sheet,
// each cut to the length its copies need.
#include "cli/cli.h"
#include "cli/cli_common.h"
#include "core/base/units.h"
#include "cli/gang_job.h"
#include "cli/page_progress.h"
#include "core/store/presets.h"
#include "core/base/errors.h"
#include "core/image/canvas.h"
#include "core/compose/layout.h"
#include "core/compose/packing_report.h"
#include "core/compose/roll_packer.h"
#include "core/output/printing.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>

namespace vantorel {

namespace {

using json = nlohmann::ordered_json;

// Six decimals of a centimetre (0.01 µm) say everything the 0.1 mm grid can, and keep floating
// point noise such as 9.999999999999998 out of the listing.
double tidy(double cm)
{
    return std::round(cm * 1e6) / 1e6;
}

json layout_json(const GangJob& job, const std::vector<Page>& pages)
{
    json root;
    root["sheet_width_cm"] = job.sheet_width_cm;
    root["sheet_height_cm"] = job.sheet_height_cm;
    json out_pages = json::array();
    for (const Page& page : pages) {
        json out_page = json::array();
        for (const Placement& p : page) {
            json item;
            item["id"] = p.id;
            item["image_path"] = job.written_paths[std::size_t(p.id)].toStdString();
            item["x_cm"] = tidy(p.x_cm);
            item["y_cm"] = tidy(p.y_cm);
            item["width_cm"] = tidy(p.width_cm);
            item["height_cm"] = tidy(p.height_cm);
            item["rotation"] = p.rotation;
            item["mirror"] = p.mirror;
            out_page.push_back(item);
        }
        out_pages.push_back(out_page);
    }
    root["pages"] = out_pages;
    return root;
}

// The layout of a job on sheets, with how well the sheets are used.
json sheet_layout_json(const GangJob& job, const std::vector<Page>& pages, double search_seconds)
{
    json root = layout_json(job, pages);
    const PackingReport figures =
        packing_report(job.designs, pages, job.sheet_width_cm, job.sheet_height_cm);
    json report;
    report["sheets"] = figures.sheets;
    report["lower_bound"] = figures.lower_bound;
    report["used_percent"] = figures.used_percent;
    json unplaced = json::array();
    for (const UnplacedCopies& u : figures.unplaced) {
        json item;
        item["id"] = u.id;
        item["image_path"] = job.written_paths[std::size_t(u.id)].toStdString();
        item["copies"] = u.copies;
        unplaced.push_back(item);
    }
    report["unplaced"] = unplaced;
    // How long the search ran and whether it reached the bound (then no arrangement needs
    // fewer sheets, and searching longer could not help).
    report["search_seconds"] = std::round(search_seconds * 1000) / 1000;
    report["at_lower_bound"] = figures.sheets == figures.lower_bound;
    root["report"] = report;
    return root;
}

// The roll path: the sheet's width is the roll's and its height the longest page.
int run_gang_roll(const GangJob& job, const QString& job_path, const OutputArgs& out, bool guides,
                  int dpi, bool want_layout)
{
    const double roll_w = job.sheet_width_cm, longest = job.sheet_height_cm;
    for (std::size_t i = 0; i < job.designs.size(); ++i) {
        const Design& d = job.designs[i];
        if (d.copies > 0 && !design_fits_roll(d, roll_w, longest))
            throw VantorelError(
                "design " + QString::number(i) + " (" + job.written_paths[i] + ", "
                + dimension_text(d.width_cm) + " x " + dimension_text(d.height_cm)
                + " cm) does not fit the roll of " + dimension_text(roll_w) + " cm with pages of at most "
                + dimension_text(longest) + " cm either way round, with its "
                + dimension_text(LAYOUT_MARGIN_CM) + " cm margins and "
                + dimension_text(LAYOUT_SPACING_CM) + " cm spacing");
    }
    // The command line has the time: the deep search runs to its end.
    ArrangeSearch search;
    search.deep = true;
    const auto started = std::chrono::steady_clock::now();
    const RollLayout layout =
        arrange_on_roll(job.designs, roll_w, longest, LAYOUT_MARGIN_CM, LAYOUT_SPACING_CM, search);
    const double search_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!layout.unplaced.empty())   // every design fits a page, so this would be a packer fault
        throw VantorelError("the roll arrangement left out copies of design "
                            + QString::number(layout.unplaced.front().id));

    if (out.print || !out.out_path.isEmpty()) {
        if (layout.pages.empty())
            throw VantorelError(job_path + ": the job has no copies to place");
        SizedPageProducer pages =
            roll_page_images(layout.pages, roll_w, layout.page_lengths_cm, dpi, guides, sources_to_srgb(out));
        if (!out.proof_path.isEmpty())
            pages = [pages, out, dpi, first = true]() mutable -> std::optional<SizedPage> {
                std::optional<SizedPage> page = pages();
                if (page && first)
                    write_proof(out, page->image, dpi);
                first = false;
                return page;
            };
        PageProgress progress(int(layout.pages.size()), out.progress);
        if (out.print)
            print_pages(pages, sumatra_path(),
                        out.printer.isEmpty() ? std::nullopt : std::optional<QString>(out.printer),
                        PRINT_PAGES_TIMEOUT_S, out.colour);
        else
            export_pdf(pages, out.out_path, [&](int n) { progress.page_done(n); }, out.colour);
    }
    if (want_layout) {
        json root = layout_json(job, layout.pages);
        json lengths = json::array();
        for (const double length_cm : layout.page_lengths_cm)
            lengths.push_back(tidy(length_cm));
        // page_heights_cm right after the sheet's size, as the listing is read.
        json ordered;
        for (auto& [key, value] : root.items()) {
            ordered[key] = value;
            if (key == "sheet_height_cm")
                ordered["page_heights_cm"] = lengths;
        }
        json report;
        report["sheets"] = layout.pages.size();
        report["length_cm"] = tidy(layout.length_cm);
        // Rounded down to the 0.1 mm grid, so it stays a bound.
        report["lower_bound_cm"] = std::floor(layout.lower_bound_cm * 100 + 1e-9) / 100;
        report["used_percent"] = roll_used_percent(layout.pages, layout.page_lengths_cm, roll_w);
        report["unplaced"] = json::array();
        report["search_seconds"] = std::round(search_seconds * 1000) / 1000;
        report["at_lower_bound"] = layout.length_cm <= layout.lower_bound_cm + 1e-6;
        ordered["report"] = report;
        out_line(QString::fromStdString(ordered.dump()));
    }
    return 0;
}

int run_gang(const QStringList& argv)
{
    ArgReader args(argv);
    const bool roll = args.flag("--roll");
    const bool guides = !args.flag("--no-guides");
    const bool want_layout = args.flag("--layout-json");
    const int dpi = parse_int_in(args.value("--dpi").value_or("300"), "--dpi", 1, MAX_DPI);
    OutputArgs out = read_output_args(args, want_layout);
    read_colour_args(args, out);
    const QStringList pos = args.positionals();
    if (pos.size() != 1)
        throw UsageError("give exactly one JOB.json");
    if (!out.out_path.isEmpty() && QFileInfo(out.out_path).suffix().toLower() != "pdf")
        throw UsageError(("OUT must end in .pdf: " + out.out_path).toStdString());
    check_output_target(out.out_path, {pos.first()});

    const GangJob job = read_job(pos.first());
    QStringList images;
    for (const Design& d : job.designs)
        images << d.image_path;
    check_output_target(out.out_path, images);
    // A design too small for one pixel would be listed as placed and print as nothing: refused
    // as canvas refuses the same size.
    for (std::size_t i = 0; i < job.designs.size(); ++i) {
        const Design& d = job.designs[i];
        if (d.copies > 0 && (cm_to_px(d.width_cm, dpi) <= 0 || cm_to_px(d.height_cm, dpi) <= 0))
            throw VantorelError(ErrorKind::SizeTooSmall, d.image_path,
                                "design " + QString::number(i) + " (" + job.written_paths[i]
                                + "): a canvas of " + QString::number(d.width_cm) + " x "
                                + QString::number(d.height_cm) + " cm at " + QString::number(dpi)
                                + " DPI has no pixels");
    }
    if (roll)
        return run_gang_roll(job, pos.first(), out, guides, dpi, want_layout);
    for (std::size_t i = 0; i < job.designs.size(); ++i) {
        const Design& d = job.designs[i];
        if (d.copies > 0 && !design_fits_sheet(d, job.sheet_width_cm, job.sheet_height_cm))
            throw VantorelError(
                "design " + QString::number(i) + " (" + job.written_paths[i] + ", "
                + dimension_text(d.width_cm) + " x " + dimension_text(d.height_cm)
                + " cm) is too large for the sheet of " + dimension_text(job.sheet_width_cm)
                + " x " + dimension_text(job.sheet_height_cm) + " cm with its "
                + dimension_text(LAYOUT_MARGIN_CM) + " cm margins and "
                + dimension_text(LAYOUT_SPACING_CM) + " cm spacing");
    }

    ArrangeSearch search;
    search.deep = true;
    const auto started = std::chrono::steady_clock::now();
    const std::vector<Page> pages = auto_arrange(job.designs, job.sheet_width_cm, job.sheet_height_cm,
                                                 LAYOUT_MARGIN_CM, LAYOUT_SPACING_CM, search);
    const double search_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Every copy fits one sheet, so the only copies left out are those beyond the sheet limit:
    // refuse rather than deliver a job with copies silently missing. The layout is still listed
    // when asked for, so its report says which copies those are.
    const std::vector<UnplacedCopies> missing = unplaced_copies(job.designs, pages);
    if (!missing.empty()) {
        if (want_layout)
            out_line(QString::fromStdString(sheet_layout_json(job, pages, search_seconds).dump()));
        int total = 0;
        for (const UnplacedCopies& m : missing)
            total += m.copies;
        throw VantorelError("the job needs more than " + QString::number(MAX_SHEETS) + " sheets: "
                            + QString::number(total) + " copies do not fit (first: design "
                            + QString::number(missing.front().id) + ", "
                            + job.written_paths[std::size_t(missing.front().id)] + ")");
    }

    if (out.print || !out.out_path.isEmpty()) {
        if (pages.empty())
            throw VantorelError(pos.first() + ": the job has no copies to place");
        const ImageProducer sheets =
            with_proof(sheet_images(pages, job.sheet_width_cm, job.sheet_height_cm, dpi, guides,
                                    sources_to_srgb(out)),
                       out, dpi);
        PageProgress page_progress(int(pages.size()), out.progress);
        const ProgressCallback progress = [&](int written) { page_progress.page_done(written); };
        if (out.print)
            print_pages(pages_of_size(sheets, job.sheet_width_cm, job.sheet_height_cm), sumatra_path(),
                        out.printer.isEmpty() ? std::nullopt : std::optional<QString>(out.printer),
                        PRINT_PAGES_TIMEOUT_S, out.colour);
        else
            export_pdf(pages_of_size(sheets, job.sheet_width_cm, job.sheet_height_cm), out.out_path, progress,
                       out.colour);
    }
    if (want_layout)
        out_line(QString::fromStdString(sheet_layout_json(job, pages, search_seconds).dump()));
    return 0;
}

CliHelp gang_help()
{
    CliHelp help;
    help.summary = "many designs with copy counts arranged onto as few sheets as possible";
    help.description =
        "A multi-design sheet job: every copy of every design placed onto as few sheets as "
        "possible, with cut guides. JOB.json holds {\"sheet\": SIZE, \"designs\": [{\"image_path\": "
        "FILE, \"size\": SIZE, \"copies\": 1, \"mirror\": true, \"rotation\": 0}, ...]}; copies, "
        "mirror and rotation (0, 90, 180 or 270) may be left out with those defaults, and a "
        "relative image_path is read from the job file's folder. A design too large for the sheet "
        "is an error naming it.";
    help.options = {
        {"JOB.json", "the job, as above", CliValues::Files},
        {"--roll", "print on a roll as wide as the sheet: pages no longer than the sheet, each "
                   "cut to the length its copies need (default: whole sheets)"},
        {"--no-guides", "leave out the cut guides (default: drawn around every copy)"},
        dpi_option(),
        {"--layout-json", "print the arrangement and its packing report on stdout as one JSON "
                          "line; -o may then be left out"},
    };
    for (CliOption& o : output_options(true))
        help.options.push_back(std::move(o));
    for (CliOption& o : colour_options())
        help.options.push_back(std::move(o));
    help.options.push_back(progress_option());
    return help;
}

const CliRegistrar registrar({"gang",
                              "gang JOB.json [--roll] [--no-guides] [--dpi N] [--layout-json] "
                              "(-o OUT.pdf | --print [--printer NAME]) [--progress]"
                              " [--profile FILE.icc [--intent INTENT]] [--proof PREVIEW.png]",
                              run_gang, true, gang_help});
}  // namespace

}  // namespace vantorel
