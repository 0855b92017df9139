// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-cli canvas IMAGE --size SIZE [--flexible] [--no-mirror] [--dpi N] (-o OUT | --print ...)
#include "cli/cli.h"
#include "cli/cli_common.h"
#include "core/image/canvas.h"
#include "core/image/colour.h"

namespace vantorel {

namespace {

// Reads every option, then checks and resolves the size against the image's orientation, then
// writes the optional proof and the result, and prints the size last. Bad arguments throw before
// any image work starts, and a failure while writing leaves stdout without a size line.
int run_canvas(const QStringList& argv)
{
    ArgReader args(argv);
    const std::optional<QString> size_text = args.value("--size");
    const bool flexible = args.flag("--flexible");
    const bool mirror = !args.flag("--no-mirror");
    const int dpi = parse_int_in(args.value("--dpi").value_or("300"), "--dpi", 1, MAX_DPI);
    OutputArgs out = read_output_args(args);
    read_colour_args(args, out);
    // Must come after all the option reads: each of those takes its own arguments out of the list,
    // and whatever is left starting with a dash throws here.
    const QStringList pos = args.positionals();
    if (pos.size() != 1)
        throw UsageError("give exactly one IMAGE");
    if (!size_text)
        throw UsageError("--size is required");
    const SizeArg size = parse_size(*size_text, "--size");
    const QString image = pos.first();
    check_output_target(out.out_path, {image});

    // --flexible overrides a preset's lock. A plain WxH is locked, so it turns only with
    // --flexible.
    const bool locked = size.orientation_locked && !flexible;
    const auto [w, h] = determine_orientation(image, size.width_cm, size.height_cm, locked, 0);
    // Keep the numbers as written (20 stays "20"), exchanged when the size turned.
    const bool turned = w != size.width_cm.value || h != size.height_cm.value;
    // For example, 20x30 with --flexible and a landscape image gives w = 30 and h = 20, so the two
    // Numbers swap. A square size never counts as turned.
    const Number w_cm = turned ? size.height_cm : size.width_cm;
    const Number h_cm = turned ? size.width_cm : size.height_cm;
    // Judged at the turned size and without --dpi, so a lower output resolution does not silence
    // it. It only adds a word to the printed line; the exit code stays 0.
    const bool low_res = check_resolution_warning(image, w_cm, h_cm);
    // The proof needs a decoded page, while the result below is produced as PNG bytes, so with
    // --proof the canvas is composed twice from the same arguments.
    if (!out.proof_path.isEmpty())
        write_proof(out, prepare_canvas(image, w_cm, h_cm, mirror, dpi), dpi, embedded_icc_profile(image));
    // Made straight into the PNG the target needs: its rows are compressed as they are finished.
    write_single_png_result([&](const PngEncodeOptions& options) {
        return prepare_canvas_png(image, w_cm, h_cm, mirror, dpi, options);
    }, w_cm, h_cm, out, dpi);
    // The size as the operator reads it: the effective (possibly turned) physical size.
    out_line(dimension_text(w_cm) + " x " + dimension_text(h_cm) + " cm"
             + (low_res ? " low-resolution" : ""));
    return 0;
}

CliHelp canvas_help()
{
    CliHelp help;
    help.summary = "one design on one product, cropped to fill and mirrored";
    help.description =
        "One design on one product: the image is scaled to cover the product's physical size, "
        "centred, cut to it (crop to fill, never padded) and mirrored for transfer.\n\n"
        "Prints the effective size on stdout as \"W x H cm\", followed by \" low-resolution\" when "
        "the image has fewer pixels than 300 DPI needs.";
    help.options = {
        {"IMAGE", "the design: a PNG, JPEG or TIFF file", CliValues::Files},
        size_option("--size SIZE", "the product"),
        {"--flexible", "turn the size to match the image's orientation (default: only a preset "
                       "that is not orientation-locked turns)"},
        no_mirror_option(),
        dpi_option(),
    };
    for (CliOption& o : output_options(false))
        help.options.push_back(std::move(o));
    for (CliOption& o : colour_options())
        help.options.push_back(std::move(o));
    return help;
}

// Constructed during static initialisation, which is what makes the subcommand known; no other
// code here calls run_canvas or canvas_help.
const CliRegistrar registrar({"canvas",
                              "canvas IMAGE --size SIZE [--flexible] [--no-mirror] [--dpi N] "
                              "(-o OUT | --print [--printer NAME]) [--profile FILE.icc [--intent INTENT]] "
                              "[--proof PREVIEW.png]",
                              run_canvas, false, canvas_help});
}  // namespace

}  // namespace vantorel
