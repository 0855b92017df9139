// vantorel-cli gang JOB.json [--no-guides] [--dpi N] [--layout-json] (-o OUT.pdf | --print ...)
//
// A multi-design sheet job from a JSON file: every design with its size and copies, arranged onto
// as few sheets as possible, saved as one PDF or printed as one job. Sheets are composed one at a
// time as the writer asks for them, so a long job never holds more than one sheet in memory.
#include "cli/cli.h"
#include "cli/cli_common.h"
#include "cli/gang_job.h"
#include "core/store/presets.h"
#include "core/base/errors.h"
#include "core/image/canvas.h"
#include "core/compose/layout.h"
#include "core/output/printing.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <unistd.h>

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

int run_gang(const QStringList& argv)
{
    ArgReader args(argv);
    const bool guides = !args.flag("--no-guides");
    const bool want_layout = args.flag("--layout-json");
    const int dpi = parse_int_in(args.value("--dpi").value_or("300"), "--dpi", 1, MAX_DPI);
    const OutputArgs out = read_output_args(args, want_layout);
    const QStringList pos = args.positionals();
    if (pos.size() != 1)
        throw UsageError("give exactly one JOB.json");
    if (!out.out_path.isEmpty() && QFileInfo(out.out_path).suffix().toLower() != "pdf")
        throw UsageError(("OUT must end in .pdf: " + out.out_path).toStdString());
    check_output_target(out.out_path);

    const GangJob job = read_job(pos.first());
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

    const std::vector<Page> pages = auto_arrange(job.designs, job.sheet_width_cm, job.sheet_height_cm);
    // Every copy fits one sheet, so the only copies left out are those beyond the sheet limit:
    // refuse rather than deliver a job with copies silently missing.
    const std::vector<UnplacedCopies> missing = unplaced_copies(job.designs, pages);
    if (!missing.empty()) {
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
            sheet_images(pages, job.sheet_width_cm, job.sheet_height_cm, dpi, guides);
        const int total = int(pages.size());
        const bool bar = isatty(fileno(cli_stderr())) != 0;
        const ProgressCallback progress = [&](int written) {
            if (out.progress)
                err_line("page " + QString::number(written) + "/" + QString::number(total));
            else if (bar) {
                const int filled = written * 30 / total;
                std::fprintf(cli_stderr(), "\r[%s%s] %d/%d", QByteArray(filled, '#').constData(),
                             QByteArray(30 - filled, ' ').constData(), written, total);
                if (written == total)
                    std::fputc('\n', cli_stderr());
            }
        };
        if (out.print)
            print_pages(sheets, job.sheet_width_cm, job.sheet_height_cm, SUMATRA_PATH(),
                        out.printer.isEmpty() ? std::nullopt : std::optional<QString>(out.printer));
        else
            export_multi_page_pdf(sheets, job.sheet_width_cm, job.sheet_height_cm, out.out_path,
                                  progress);
    }
    if (want_layout)
        out_line(QString::fromStdString(layout_json(job, pages).dump()));
    return 0;
}

const CliRegistrar registrar({"gang",
                              "gang JOB.json [--no-guides] [--dpi N] [--layout-json] "
                              "(-o OUT.pdf | --print [--printer NAME])",
                              run_gang});
}  // namespace

}  // namespace vantorel
