// vantorel-cli maintenance nozzle|purge|calibration (-o OUT | --print [--printer NAME])
// vantorel-cli printers
#include "cli/cli.h"
#include "cli/cli_common.h"
#include "core/output/maintenance_pages.h"
#include "core/platform/platform.h"

#include <QDate>

namespace vantorel {

namespace {

int run_maintenance(const QStringList& argv)
{
    ArgReader args(argv);
    const OutputArgs out = read_output_args(args);
    const QStringList pos = args.positionals();
    if (pos.size() != 1)
        throw UsageError("give one page: nozzle, purge or calibration");
    check_output_target(out.out_path);
    const QString& name = pos.first();
    QImage page;
    if (name == "nozzle") {
        page = nozzle_check_page();
    } else if (name == "purge") {
        page = colour_purge_page();
    } else if (name == "calibration") {
        // The page names the printer it checks: the one printed to, or the default one.
        QString printer = out.printer;
        if (out.print && printer.isEmpty())
            printer = QString::fromStdString(platform::default_printer_name().value_or(std::string()));
        page = calibration_page(printer, QDate::currentDate());
    } else {
        throw UsageError(("unknown page: " + name + " (nozzle, purge or calibration)").toStdString());
    }
    write_single_image_result(page, MAINTENANCE_PAGE_WIDTH_CM, MAINTENANCE_PAGE_HEIGHT_CM,
                              out, 300);
    return 0;
}

int run_printers(const QStringList& argv)
{
    ArgReader args(argv);
    if (!args.positionals().isEmpty())
        throw UsageError("printers takes no arguments");
    const platform::PrinterList printers = platform::installed_printers();
    for (std::size_t i = 0; i < printers.names.size(); ++i)
        out_fields(printers.default_index == i ? QStringList{QString::fromStdString(printers.names[i]), "default"}
                                               : QStringList{QString::fromStdString(printers.names[i])});
    return 0;
}

CliHelp maintenance_help()
{
    CliHelp help;
    help.summary = "the printer-care pages: nozzle check, colour purge, exact-size calibration";
    help.description =
        "One page of the maintenance window, A4 at 300 DPI (2480 x 3508 px): the nozzle check, the "
        "colour purge or the calibration page, whose marks measure exactly when printed at 100 % "
        "scale. The calibration page names the printer it is for.";
    help.options = {
        {"PAGE", "nozzle, purge or calibration", CliValues::Words, {"nozzle", "purge", "calibration"}},
    };
    for (CliOption& o : output_options(false))
        help.options.push_back(std::move(o));
    return help;
}

CliHelp printers_help()
{
    return {"the installed printers, the default one marked",
            "Every installed printer in the spooler's order, one per line; the default one is "
            "followed by a tab and \"default\". No printer prints nothing.",
            {}};
}

// The calibration page draws text, so this command runs under a GUI application.
const CliRegistrar maintenance({"maintenance",
                                "maintenance nozzle|purge|calibration (-o OUT | --print [--printer NAME])",
                                run_maintenance, true, maintenance_help});
const CliRegistrar printers({"printers", "printers", run_printers, false, printers_help});
}  // namespace

}  // namespace vantorel
