// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-cli maintenance nozzle|purge|calibration (-o OUT | --print [--printer NAME])
// vantorel-cli printers
// vantorel-cli calibrate --printer NAME [--measured WxH] [--profile FILE.icc|none [--intent I]]
#include "cli/cli.h"
#include "cli/cli_common.h"
#include "core/base/errors.h"
#include "core/image/colour.h"
#include "core/output/maintenance_pages.h"
#include "core/platform/platform.h"
#include "core/store/printer_settings.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace vantorel {

namespace {

// Runs three printer commands: drawing a maintenance page, listing the installed printers with
// their stored settings, and changing those settings. The last two meet in a record kept per
// printer name: run_calibrate loads it, changes the parts asked for and saves it back, and
// run_printers loads and shows it. run_maintenance instead switches the settings off for its own
// output, so that a page to be measured is not already corrected. A wrong command line ends in a
// UsageError before anything is saved or printed. The CliRegistrar objects at the end tie each
// command name to its run and help functions.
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
        // Only a print without --printer falls back to the default printer, and with no default
        // the name stays empty. A page saved with -o takes out.printer as it is.
        if (out.print && printer.isEmpty())
            printer = QString::fromStdString(platform::default_printer_name().value_or(std::string()));
        // The date goes into the page, so runs on different days need not give the same output.
        page = calibration_page(printer, QDate::currentDate());
    } else {
        throw UsageError(("unknown page: " + name + " (nozzle, purge or calibration)").toStdString());
    }
    // The pages test the printer itself: printed without its profile and size correction.
    OutputArgs raw = out;
    // Set on a copy, since out is const. With the correction left on, a printer that feeds 1 %
    // short would still print the square at 100 mm, and the measurement would hide the very error
    // that calibrate records.
    raw.colour.bypass_printer_settings = true;
    // The 300 has to agree with the pixels drawn: 2480 px / 300 * 2.54 = 21.0 cm, the width of A4.
    // Another value would give the same pixels a different physical size.
    write_single_image_result(page, MAINTENANCE_PAGE_WIDTH_CM, MAINTENANCE_PAGE_HEIGHT_CM, raw, 300);
    return 0;
}

int run_printers(const QStringList& argv)
{
    ArgReader args(argv);
    if (!args.positionals().isEmpty())
        throw UsageError("printers takes no arguments");
    const platform::PrinterList printers = platform::installed_printers();
    // Walked by index because default_index is a position in names, not a name. With no printers
    // the loop does nothing and the command still succeeds.
    for (std::size_t i = 0; i < printers.names.size(); ++i) {
        const QString name = QString::fromStdString(printers.names[i]);
        // Fields that do not apply are left out, not left empty, so a reader has to tell them by
        // their first word and not by column: a profile can come straight after the name.
        QStringList fields = {name};
        if (printers.default_index == i)
            fields << "default";
        // What every print to it gets, when anything was set.
        const PrinterSettings s = load_printer_settings(name);
        // QString::number writes at most six significant digits and no trailing zeros, so 99.6
        // appears as 99.6.
        if (s.has_size_correction())
            fields << "measured " + QString::number(s.measured_x_percent) + "x"
                          + QString::number(s.measured_y_percent) + " %";
        // The intent appears only next to a profile; a stored intent without one is not listed.
        if (!s.profile_path.isEmpty())
            fields << "profile " + QDir::toNativeSeparators(s.profile_path) + " " + intent_name(s.intent);
        out_fields(fields);
    }
    return 0;
}

// calibrate --printer NAME [--measured WxH] [--profile FILE.icc|none [--intent I]]
int run_calibrate(const QStringList& argv)
{
    ArgReader args(argv);
    const std::optional<QString> printer = args.value("--printer");
    const std::optional<QString> measured = args.value("--measured");
    const std::optional<QString> profile = args.value("--profile");
    const std::optional<QString> intent_text = args.value("--intent");
    // Asked for after the four options have been taken, so that an option's value is not counted
    // as a stray argument.
    if (!args.positionals().isEmpty())
        throw UsageError("calibrate takes only options");
    // The name is trimmed for this test only. The lookup and the save below use it exactly as
    // typed.
    if (!printer || printer->trimmed().isEmpty())
        throw UsageError("--printer NAME is required");
    if (!measured && !profile)
        throw UsageError("give --measured WxH, --profile FILE.icc, or both");
    // s.intent is assigned only in the profile branch below, so a lone --intent would otherwise be
    // dropped without a word.
    if (intent_text && !profile)
        throw UsageError("--intent goes with --profile");
    std::optional<RenderingIntent> intent;
    // The assignment inside the condition is meant: an unknown word leaves intent empty, and that
    // is what the test sees. Without --intent the && stops first and intent stays empty for the
    // default further down.
    if (intent_text && !(intent = parse_intent(*intent_text)))
        throw UsageError(("bad --intent (perceptual, relative or saturation): " + *intent_text).toStdString());
    std::optional<std::pair<double, double>> measured_mm;
    if (measured) {
        // Plain decimals only: 99.6x100.3 gives 99.6 and 100.3, while a sign, an exponent or a
        // decimal comma does not match. Being static, the pattern is built once.
        static const QRegularExpression wxh(R"(^\s*([0-9]+(?:\.[0-9]+)?)\s*[xX×]\s*([0-9]+(?:\.[0-9]+)?)\s*$)");
        const auto m = wxh.match(*measured);
        if (!m.hasMatch())
            throw UsageError(("bad --measured (the square's width x height in mm, e.g. 99.6x100.3): " + *measured)
                                 .toStdString());
        measured_mm = {m.captured(1).toDouble(), m.captured(2).toDouble()};
        // The limits are percentages of the square's nominal side, so they follow the constant if
        // the square on the page changes size. For a 100 mm square and 95 to 105 % they are 95 and
        // 105 mm.
        const double lo = CALIBRATION_SQUARE_MM * MIN_MEASURED_PERCENT / 100.0;
        const double hi = CALIBRATION_SQUARE_MM * MAX_MEASURED_PERCENT / 100.0;
        // Width and height are tested separately, so 99x120 fails on its height alone. The limits
        // themselves pass, and the negated form would also refuse a value that does not compare,
        // such as NaN.
        for (const double side : {measured_mm->first, measured_mm->second})
            if (!(side >= lo && side <= hi))
                throw UsageError(QString("--measured: each side must lie within %1..%2 mm (a printer further off "
                                         "has a wrong paper size or scaling, not a feed error): %3")
                                     .arg(lo).arg(hi).arg(*measured).toStdString());
    }
    // A name no spooler knows would keep settings no print ever meets.
    const platform::PrinterList printers = platform::installed_printers();
    // The comparison is exact, so the name must have the spelling and case that the spooler
    // reports.
    if (std::find(printers.names.begin(), printers.names.end(), printer->toStdString()) == printers.names.end())
        throw VantorelError("no printer named \"" + *printer + "\" is installed");

    // Starting from the stored record is what lets an option be left out: --profile alone keeps
    // the size correction already saved.
    PrinterSettings s = load_printer_settings(*printer);
    if (measured_mm)
        s = with_measurement(s, measured_mm->first, measured_mm->second);
    if (profile) {
        // The bare word none is taken as the request to drop the profile, so a file of that name
        // has to be given with a path, such as ./none.
        if (*profile == "none") {
            s.profile_path.clear();
        } else {
            // Stored as an absolute path, because a later print may run from another working
            // directory, where a relative one would point elsewhere.
            const QString path = QFileInfo(*profile).absoluteFilePath();
            OutputProfile::open(path, intent.value_or(RenderingIntent::Perceptual));   // refused here, not at print time
            s.profile_path = path;
        }
        // Without --intent this goes back to perceptual, and does not keep the intent stored for
        // the previous profile.
        s.intent = intent.value_or(RenderingIntent::Perceptual);
    }
    // The only write of the command, after every check, so an error thrown above leaves the stored
    // settings as they were.
    save_printer_settings(*printer, s);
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
    // The returned list lives until the loop ends, so its entries can be moved out. They must
    // follow the assignment above, which replaces the whole list.
    for (CliOption& o : output_options(false))
        help.options.push_back(std::move(o));
    return help;
}

CliHelp printers_help()
{
    return {"the installed printers, the default one marked",
            "Every installed printer in the spooler's order, one per line; the default one is "
            "followed by a tab and \"default\"; a printer given a size correction or a profile "
            "(calibrate) is followed by a tab and \"measured WxH %\" and a tab and \"profile FILE "
            "INTENT\". No printer prints nothing.",
            {}};
}

CliHelp calibrate_help()
{
    CliHelp help;
    help.summary = "a printer's size correction and output profile, kept for every print to it";
    help.description =
        "Sets what every print to the printer gets: the size correction from the calibration "
        "page's 100 mm square as measured (the content is scaled so the square prints 100.0 mm; "
        "the page keeps its size; saved PDFs are never corrected) and the output profile its "
        "colours are converted to. Kept in settings.ini; vantorel-cli printers shows them.";
    help.options = {
        {"--printer NAME", "the installed printer"},
        {"--measured WxH", "the printed square's width x height in millimetres, each within 95..105 "
                           "(100x100 removes the correction)"},
        {"--profile FILE.icc", "the printer's RGB output profile (none: no colour management)",
         CliValues::Files},
        {"--intent INTENT", "with --profile: perceptual (default), relative or saturation"},
    };
    return help;
}

// The calibration page draws text, so this command runs under a GUI application.
const CliRegistrar maintenance({"maintenance",
                                "maintenance nozzle|purge|calibration (-o OUT | --print [--printer NAME])",
                                run_maintenance, true, maintenance_help});
const CliRegistrar printers({"printers", "printers", run_printers, false, printers_help});
const CliRegistrar calibrate({"calibrate",
                              "calibrate --printer NAME [--measured WxH] [--profile FILE.icc|none "
                              "[--intent INTENT]]",
                              run_calibrate, false, calibrate_help});
}  // namespace

}  // namespace vantorel
