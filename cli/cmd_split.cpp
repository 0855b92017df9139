// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-cli split IMAGE_A IMAGE_B --size SIZE [--ratio R] [--direction vertical|horizontal]
//   [--zoom-a Z] [--pan-a X,Y] [--zoom-b Z] [--pan-b X,Y] [--no-mirror] [--dpi N]
//   (-o OUT | --print [--printer NAME])
#include "cli/cli.h"
#include "cli/cli_common.h"
#include "core/compose/two_zone.h"

namespace vantorel {

namespace {

// Turns one command line into a two-zone canvas and hands that canvas to the proof and the result.
// run_split reads the options and the positionals first, then checks them as a whole, fills a
// TwoZoneDesign and has it composed. The checks made here throw UsageError before anything is
// composed. Defaults are set where each option is read, so the defaults quoted in split_help have
// to be kept in step by hand. The registrar at the end ties the word "split" to the function that
// runs it and the one that describes it.
double parse_zoom(const std::optional<QString>& text, const QString& what)
{
    if (!text)
        return 1.0;   // crop to fill
    return parse_double_in(*text, what, MIN_ZOOM, MAX_ZOOM);
}

ZonePan parse_pan(const std::optional<QString>& text, const QString& what)
{
    if (!text)
        return {};
    // split() keeps empty parts: "0.2" gives one part and "0,1,1" three, both refused here, while
    // "0.2," counts as two and leaves its empty half to parse_double.
    const QStringList parts = text->split(',');
    if (parts.size() != 2)
        throw UsageError((what + " takes X,Y: " + *text).toStdString());
    const ZonePan pan{parse_double(parts[0].trimmed(), what), parse_double(parts[1].trimmed(), what)};
    // Both ends are allowed, so 0,1 is a valid pan: the left edge and the bottom edge.
    if (pan.x < 0 || pan.x > 1 || pan.y < 0 || pan.y > 1)
        throw UsageError((what + " must lie within 0..1: " + *text).toStdString());
    return pan;
}

int run_split(const QStringList& argv)
{
    ArgReader args(argv);
    // Kept as an optional and tested only after the images are counted, so a command line lacking
    // both is told about the images first.
    const std::optional<QString> size_text = args.value("--size");
    const double ratio = parse_double(args.value("--ratio").value_or("0.5"), "--ratio");
    const QString direction_word = args.value("--direction").value_or("vertical");
    const double zoom_a = parse_zoom(args.value("--zoom-a"), "--zoom-a");
    const ZonePan pan_a = parse_pan(args.value("--pan-a"), "--pan-a");
    const double zoom_b = parse_zoom(args.value("--zoom-b"), "--zoom-b");
    const ZonePan pan_b = parse_pan(args.value("--pan-b"), "--pan-b");
    const bool mirror = !args.flag("--no-mirror");
    // The default is text too, so 300 passes through the same 1 to MAX_DPI check as a typed value.
    const int dpi = parse_int_in(args.value("--dpi").value_or("300"), "--dpi", 1, MAX_DPI);
    OutputArgs out = read_output_args(args);
    read_colour_args(args, out);
    const QStringList pos = args.positionals();
    // Must come before pos[0] and pos[1] are read below.
    if (pos.size() != 2)
        throw UsageError("give exactly two images, IMAGE_A and IMAGE_B");
    if (!size_text)
        throw UsageError("--size is required");
    // Needed before the design is filled: the choice there takes every word but "horizontal" as
    // vertical, so a misspelt direction would pass unnoticed.
    if (direction_word != "vertical" && direction_word != "horizontal")
        throw UsageError(("--direction is vertical or horizontal: " + direction_word).toStdString());
    // Written as a negated range so that a NaN, which fails both comparisons, is refused as well.
    // 0 and 1 are refused because one zone would have no extent.
    if (!(ratio > 0 && ratio < 1))
        throw UsageError("--ratio must lie between 0 and 1");
    // A two-zone design is never turned to match its images: the product's size as stored.
    const SizeArg size = parse_size(*size_text, "--size");
    check_output_target(out.out_path, pos);

    TwoZoneDesign design;
    design.path_a = pos[0];
    design.path_b = pos[1];
    design.split_ratio = ratio;
    design.direction = direction_word == "horizontal" ? SplitDirection::Horizontal
                                                      : SplitDirection::Vertical;
    design.zoom_a = zoom_a;
    design.pan_a = pan_a;
    design.zoom_b = zoom_b;
    design.pan_b = pan_b;
    const QImage canvas = two_zone_print_canvas(design, size.width_cm, size.height_cm, mirror, dpi,
                                                sources_to_srgb(out));
    // The proof comes first, so an exception while writing it leaves before the result is saved or
    // printed.
    write_proof(out, canvas, dpi);
    write_single_image_result(canvas, size.width_cm, size.height_cm, out, dpi);
    return 0;
}

// The order of the entries matters: completion matches the capitalised ones to the typed images by
// position, so IMAGE_A has to stay ahead of IMAGE_B.
CliHelp split_help()
{
    CliHelp help;
    help.summary = "a two-zone design: two images on one canvas, divided by a straight line";
    help.description =
        "A two-zone design: zone A and zone B, each filled by its image with its own zoom and pan, "
        "divided at the ratio; the whole canvas mirrored for transfer. The product's size is used "
        "as stored, never turned.";
    help.options = {
        {"IMAGE_A", "zone A's image (left, or top with --direction horizontal): PNG, JPEG or TIFF",
         CliValues::Files},
        {"IMAGE_B", "zone B's image", CliValues::Files},
        size_option("--size SIZE", "the product"),
        {"--ratio R", "where the line sits, as zone A's share of the width (or height), strictly "
                      "between 0 and 1 (default 0.5)"},
        {"--direction D", "vertical (zones side by side) or horizontal (one above the other) "
                          "(default vertical)",
         CliValues::Words, {"vertical", "horizontal"}},
        {"--zoom-a Z", QString("zone A's zoom relative to filling the zone, from %1 to %2: 1.0 fills "
                               "it, below 1.0 leaves white bands (default 1.0)").arg(MIN_ZOOM).arg(MAX_ZOOM)},
        {"--pan-a X,Y", "zone A's pan, each 0..1: 0 left/top edge, 0.5 centre, 1 right/bottom edge "
                        "(default 0.5,0.5)"},
        {"--zoom-b Z", "zone B's zoom, as --zoom-a (default 1.0)"},
        {"--pan-b X,Y", "zone B's pan, as --pan-a (default 0.5,0.5)"},
        no_mirror_option(),
        dpi_option(),
    };
    for (CliOption& o : output_options(false))
        help.options.push_back(std::move(o));
    for (CliOption& o : colour_options())
        help.options.push_back(std::move(o));
    return help;
}

// The usage string starts with the command word and leaves out the program's name, because main
// and the help put "vantorel-cli " in front of it.
const CliRegistrar registrar({"split",
                              "split IMAGE_A IMAGE_B --size SIZE [--ratio R] "
                              "[--direction vertical|horizontal] [--zoom-a Z] [--pan-a X,Y] "
                              "[--zoom-b Z] [--pan-b X,Y] [--no-mirror] [--dpi N] "
                              "(-o OUT | --print [--printer NAME]) [--profile FILE.icc [--intent INTENT]] "
                              "[--proof PREVIEW.png]",
                              run_split, true, split_help});
}  // namespace

}  // namespace vantorel
