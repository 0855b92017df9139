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
        out_line(QString::fromStdString(printers.names[i]) + (printers.default_index == i ? "\tdefault" : ""));
    return 0;
}

// The calibration page draws text, so this command runs under a GUI application.
const CliRegistrar maintenance({"maintenance",
                                "maintenance nozzle|purge|calibration (-o OUT | --print [--printer NAME])",
                                run_maintenance, true});
const CliRegistrar printers({"printers", "printers", run_printers, false});
}  // namespace

}  // namespace vantorel
