// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-cli poster IMAGE --sheet SIZE --grid COLSxROWS [--overlap-mm MM] [--marks]
//                     [--no-mirror] [--preview PREVIEW.png] (-o OUT.pdf | --print [--printer NAME])
#include "cli/cli.h"
#include "cli/cli_common.h"
#include "cli/page_progress.h"
#include "core/store/presets.h"
#include "core/compose/poster.h"
#include "core/output/printing.h"
#include "core/base/errors.h"
#include "core/image/png_encode.h"
#include "core/store/paths.h"

#include <QRegularExpression>

#include <memory>
#include <optional>

namespace vantorel {

namespace {

// Spreads one image over a grid of sheets, written as a PDF or printed, and can also draw a
// preview of the division. After the checks, the preview goes into a pending file, the tiles are
// pulled one by one through a chain of ImageProducer wrappers, the preview is committed, and the
// assembled size is printed. That order matters: a failure while exporting or printing leaves the
// old preview in place and prints no size line. Preview and tiles are made from the same image,
// sheet, grid, overlap and mirror values, so these must change together.
int run_poster(const QStringList& argv)
{
    ArgReader args(argv);
    const std::optional<QString> sheet_text = args.value("--sheet");
    const std::optional<QString> grid_text = args.value("--grid");
    const double overlap_mm = parse_double_in(args.value("--overlap-mm").value_or("0"), "--overlap-mm",
                                              0.0, MAX_OVERLAP_MM);
    const bool marks = args.flag("--marks");
    // Mirroring is on unless switched off, the opposite of the nup command, where it has to be
    // asked for.
    const bool mirror = !args.flag("--no-mirror");
    // Has to be read before the output arguments, since its presence decides whether they may be
    // left out.
    const std::optional<QString> preview_path = args.value("--preview");
    // With --preview alone the command only draws the preview.
    OutputArgs out = read_output_args(args, preview_path.has_value());
    read_colour_args(args, out);
    const QStringList pos = args.positionals();
    if (pos.size() != 1)
        throw UsageError("give exactly one IMAGE");
    if (!sheet_text)
        throw UsageError("--sheet is required");
    if (!grid_text)
        throw UsageError("--grid is required");
    // Whole numbers only: 2x3 gives 2 and 3, while 2.5x2 or -1x2 does not match.
    static const QRegularExpression grid_re(R"(^\s*([0-9]+)\s*[xX×]\s*([0-9]+)\s*$)");
    const auto m = grid_re.match(*grid_text);
    // Digits only, so a number too long for an int reads as 0 and is refused with the rest.
    const int cols = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int rows = m.hasMatch() ? m.captured(2).toInt() : 0;
    // Text that did not match arrives here as 0 by 0, so a single message covers both a malformed
    // grid and one out of range.
    if (cols < 1 || rows < 1 || cols > MAX_POSTER_SIDE_SHEETS || rows > MAX_POSTER_SIDE_SHEETS)
        throw UsageError(QString("bad --grid (COLSxROWS, each within 1..%1): %2")
                             .arg(MAX_POSTER_SIDE_SHEETS).arg(*grid_text).toStdString());
    // An empty out_path without --print means that only the preview was asked for, so there is no
    // name to test.
    if (!out.print && !out.out_path.isEmpty() && !out.out_path.endsWith(".pdf", Qt::CaseInsensitive))
        throw UsageError(("OUT must end in .pdf: " + out.out_path).toStdString());
    if (preview_path && !preview_path->endsWith(".png", Qt::CaseInsensitive))
        throw UsageError(("PREVIEW must end in .png: " + *preview_path).toStdString());
    const SizeArg sheet = parse_size(*sheet_text, "--sheet");
    const QString image = pos.first();
    check_output_target(out.out_path, {image});
    // Checked against the source and OUT together, because one run may use all three paths.
    if (preview_path)
        check_output_target(*preview_path, {image, out.out_path});

    // Worked out before any file is opened. Its tile count is the total for the progress and
    // appears again in the closing line.
    const PosterLayout layout = poster_layout(sheet.width_cm, sheet.height_cm, cols, rows, overlap_mm);
    // The preview is written first but takes its name last, once the sheets are written or
    // printed: a run that fails on the way leaves both outputs as they were.
    std::optional<ReplacingFile> preview_file;
    if (preview_path) {
        PngEncodeOptions options;
        options.dpi = 96;
        // The whole PNG is built in memory before the preview file is opened, so a failure in
        // drawing or encoding comes before any writing.
        const QByteArray png = encode_rgb_png(generate_poster_preview(image, sheet.width_cm, sheet.height_cm,
                                                                      cols, rows, overlap_mm, mirror),
                                              options);
        preview_file.emplace(*preview_path);
        // The || stops at the first step that fails, and the message and error kind are then taken
        // from the file's own error text.
        if (!preview_file->open() || !preview_file->write(png.constData(), png.size()))
            throw VantorelError(write_failure_kind(preview_file->error()), *preview_path,
                                *preview_path + ": cannot write: " + preview_file->error());
    }
    // Skipped when only the preview was asked for; the commit and the size line below still run.
    if (out.print || !out.out_path.isEmpty()) {
        auto progress = std::make_shared<PageProgress>(layout.tile_count(), out.progress);
        // One source: its tiles are converted from the profile it carries.
        if (effective_profile(out))
            out.colour.source_icc = embedded_icc_profile(image);
        // The tiles are made on demand: nothing is exported or printed until the calls below start
        // pulling from this producer.
        ImageProducer tiles = iter_poster_tiles(image, sheet.width_cm, sheet.height_cm, cols, rows,
                                                overlap_mm, marks, mirror);
        // The capture copies the old producer before the assignment replaces it, so the lambda
        // wraps that one and does not call itself. It also copies out, which is why source_icc has
        // to be set before this point. It is mutable because first changes after the first call.
        if (!out.proof_path.isEmpty())
            tiles = [tiles, out, first = true]() mutable -> std::optional<QImage> {
                std::optional<QImage> tile = tiles();
                // The proof shows the first tile only; later tiles pass through unchanged.
                if (tile && first)
                    write_proof(out, *tile, DPI, out.colour.source_icc);
                first = false;
                return tile;
            };
        if (out.print) {
            auto handed = std::make_shared<int>(0);
            // Wrapped around the proof step, so a tile counts once its proof, if any, has been
            // written. A 2x2 poster reports 1 to 4; the empty optional that ends the run is not
            // counted.
            ImageProducer counted = [tiles, progress, handed]() -> std::optional<QImage> {
                std::optional<QImage> tile = tiles();
                if (tile)
                    progress->page_done(++*handed);
                return tile;
            };
            print_pages(pages_of_size(counted, sheet.width_cm, sheet.height_cm), sumatra_path(),
                        out.printer.isEmpty() ? std::nullopt : std::optional<QString>(out.printer),
                        PRINT_PAGES_TIMEOUT_S, out.colour);
        } else {
            export_pdf(pages_of_size(tiles, sheet.width_cm, sheet.height_cm), out.out_path,
                       [progress](int written) { progress->page_done(written); }, out.colour);
        }
    }
    // An empty preview_file means no --preview was given. A failed commit is still reported as an
    // error, although the sheets have been written or printed by then.
    if (preview_file && !preview_file->commit())
        throw VantorelError(write_failure_kind(preview_file->error()), *preview_path,
                            *preview_path + ": cannot write: " + preview_file->error());
    // The assembled size as the poster window shows it: seams counted once, one decimal.
    const double overlap_cm = overlap_mm > 0 ? overlap_mm / 10.0 : 0.0;
    // Each seam is shared by two sheets, so n sheets lose n - 1 overlaps. Two columns of 21 cm
    // with 10 mm overlap give 2 * 21 - 1 * 1 = 41.0 cm, and two rows of 29.7 cm give 58.4 cm. A
    // single column or row loses nothing.
    const double total_w_cm = cols * sheet.width_cm - (cols - 1) * overlap_cm;
    const double total_h_cm = rows * sheet.height_cm - (rows - 1) * overlap_cm;
    // Keep this in step with the format quoted in poster_help, which tells callers what to expect
    // on stdout.
    out_line(QString::number(total_w_cm, 'f', 1) + " x " + QString::number(total_h_cm, 'f', 1)
             + " cm, " + QString::number(layout.tile_count()) + " sheets (" + QString::number(cols)
             + " x " + QString::number(rows) + ")");
    return 0;
}

CliHelp poster_help()
{
    CliHelp help;
    help.summary = "one image spread over a grid of sheets with overlap and alignment marks";
    help.description =
        "Poster tiles: the image cropped to fill the whole poster, mirrored for transfer, and cut "
        "into one page per sheet, row by row; neighbouring sheets share the overlap.\n\n"
        "Prints the assembled size and the sheet count on stdout as \"W x H cm, N sheets (C x R)\".";
    help.options = {
        {"IMAGE", "the picture: a PNG, JPEG or TIFF file", CliValues::Files},
        size_option("--sheet SIZE", "each sheet", CliValues::SheetKeys),
        {"--grid COLSxROWS", QString("columns x rows of sheets, each a whole number from 1 to %1, "
                                     "for example 2x2").arg(MAX_POSTER_SIDE_SHEETS)},
        {"--overlap-mm MM", QString("how far neighbouring sheets overlap, in millimetres, from 0 to "
                                    "%1 and below a sheet's side (default 0)").arg(MAX_OVERLAP_MM)},
        {"--marks", "draw alignment marks on the overlaps (default: none)"},
        no_mirror_option(),
        {"--preview PREVIEW.png", "also write the preview: how the image is cropped and divided, "
                                  "each sheet outlined and numbered (a PNG at most 1200 px a side); "
                                  "with it, -o and --print may be left out",
         CliValues::Files},
    };
    // These come after the assignment above, which would otherwise discard them.
    for (CliOption& o : output_options(true))
        help.options.push_back(std::move(o));
    for (CliOption& o : colour_options())
        help.options.push_back(std::move(o));
    help.options.push_back(progress_option());
    return help;
}

const CliRegistrar registrar({"poster",
                              "poster IMAGE --sheet SIZE --grid COLSxROWS [--overlap-mm MM] [--marks] "
                              "[--no-mirror] [--preview PREVIEW.png] (-o OUT.pdf | --print "
                              "[--printer NAME]) [--progress]"
                              " [--profile FILE.icc [--intent INTENT]] [--proof PREVIEW.png]",
                              run_poster, true, poster_help});
}  // namespace

}  // namespace vantorel
