// vantorel-cli gang JOB.json [--no-guides] [--dpi N] [--layout-json] (-o OUT.pdf | --print ...)
//
// A multi-design sheet job from a JSON file: every design with its size and copies, arranged onto
// as few sheets as possible, saved as one PDF or printed as one job. Sheets are composed one at a
// time as the writer asks for them, so a long job never holds more than one sheet in memory.
#include "cli/cli.h"
#include "cli/cli_common.h"
#include "core/store/presets.h"
#include "core/base/errors.h"
#include "core/image/canvas.h"
#include "core/compose/layout.h"
#include "core/output/printing.h"
#include "core/store/json_read.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace vantorel {

namespace {

using json = nlohmann::ordered_json;

struct GangJob
{
    double sheet_width_cm = 0.0;
    double sheet_height_cm = 0.0;
    std::vector<Design> designs;
    std::vector<QString> written_paths;   // image_path as the job file has it, per design
};

QString describe(const json& value)
{
    return QString::fromStdString(value.dump());
}

// A preset key or WxH from the job file; a bad one names the job file and the entry.
SizeArg job_size(const json& value, const QString& where)
{
    if (!value.is_string())
        throw VantorelError(where + ": needs a preset key or WxH text, got " + describe(value));
    try {
        return parse_size(QString::fromStdString(value.get<std::string>()), "size");
    } catch (const UsageError& e) {
        throw VantorelError(where + ": " + QString::fromUtf8(e.what()));
    }
}

GangJob read_job(const QString& job_path)
{
    QFile file(job_path);
    if (!file.open(QIODevice::ReadOnly))
        throw VantorelError(job_path + ": cannot read: " + file.errorString());
    const QByteArray bytes = file.readAll();
    json root;
    try {
        root = parse_json_text(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const JsonTextError& e) {
        const QString where = e.where.empty() ? QString() : " in " + QString::fromStdString(e.where);
        throw VantorelError(job_path + ": not valid JSON" + where + ": " + QString::fromUtf8(e.what()));
    }
    if (!root.is_object() || !root.contains("sheet") || !root.contains("designs")
        || !root["designs"].is_array())
        throw VantorelError(job_path + ": needs an object with \"sheet\" and a \"designs\" list");

    GangJob job;
    const SizeArg sheet = job_size(root["sheet"], job_path + ": sheet");
    job.sheet_width_cm = sheet.width_cm;
    job.sheet_height_cm = sheet.height_cm;
    // Relative image paths are read from the job file's folder, wherever the command runs.
    const QDir job_dir = QFileInfo(job_path).absoluteDir();
    const json& designs = root["designs"];
    for (std::size_t i = 0; i < designs.size(); ++i) {
        const json& d = designs[i];
        const QString where = job_path + ": designs[" + QString::number(i) + "]";
        if (!d.is_object())
            throw VantorelError(where + ": needs an object, got " + describe(d));
        if (!d.contains("image_path") || !d["image_path"].is_string()
            || d["image_path"].get<std::string>().empty())
            throw VantorelError(where + ": needs an \"image_path\"");
        if (!d.contains("size"))
            throw VantorelError(where + ": needs a \"size\"");
        const QString written = QString::fromStdString(d["image_path"].get<std::string>());
        const QString image = QFileInfo(written).isRelative() ? job_dir.filePath(written) : written;
        const SizeArg size = job_size(d["size"], where + ": size");

        Design design;
        design.id = int(i);
        design.image_path = image;
        design.preset_key = size.preset_key;
        if (d.contains("copies")) {
            if (!d["copies"].is_number_integer() || d["copies"].get<long long>() < 0
                || d["copies"].get<long long>() > 100000)
                throw VantorelError(where + ": \"copies\" must be a whole number from 0, got "
                                    + describe(d["copies"]));
            design.copies = int(d["copies"].get<long long>());
        }
        if (d.contains("mirror")) {
            if (!d["mirror"].is_boolean())
                throw VantorelError(where + ": \"mirror\" must be true or false, got "
                                    + describe(d["mirror"]));
            design.mirror = d["mirror"].get<bool>();
        }
        if (d.contains("rotation")) {
            const json& r = d["rotation"];
            const bool ok = r.is_number_integer()
                            && (r == 0 || r == 90 || r == 180 || r == 270);
            if (!ok)
                throw VantorelError(where + ": \"rotation\" must be 0, 90, 180 or 270, got "
                                    + describe(r));
            design.rotation = r.get<int>();
        }
        // The same rule as the window: a product that may turn follows the image's orientation.
        const auto [w_cm, h_cm] = determine_orientation(image, size.width_cm, size.height_cm,
                                                        size.orientation_locked, design.rotation);
        design.width_cm = w_cm;
        design.height_cm = h_cm;
        job.designs.push_back(design);
        job.written_paths.push_back(written);
    }
    return job;
}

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
