// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Rules shared by every subcommand.
#include "cli/cli.h"
#include "core/image/png_encode.h"
#include "core/output/printing.h"
#include "core/store/presets.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace vantorel {

// A physical size from "WxH" (centimetres, "." decimal point) or a preset key.
struct SizeArg
{
    // A preset's numbers keep their form (20 stays "20"); typed sizes are floating point.
    Number width_cm;
    Number height_cm;
    bool orientation_locked = true;   // a preset's flag; a plain WxH is locked
    QString preset_key;               // empty for WxH
};

// Parses SIZE; throws UsageError naming `what` (the option) for anything else, a side not within
// 0..MAX_LENGTH_CM (more than 0) included. Presets are loaded only for a key.
SizeArg parse_size(const QString& text, const QString& what = "size");

// Walks an argument list: options with values, flags and positional arguments.
class ArgReader
{
public:
    explicit ArgReader(QStringList args) : args_(std::move(args)) {}
    bool flag(const QString& name);                          // removes it when present
    std::optional<QString> value(const QString& name);       // "--name V"; throws when V missing
    QStringList positionals();                               // what is left; throws on "-x" left over
private:
    QStringList args_;
};

double parse_double(const QString& text, const QString& what);
int parse_int(const QString& text, const QString& what);

// Every number of the command line has a range, checked before any work: outside it is a
// UsageError naming the option and the range.
int parse_int_in(const QString& text, const QString& what, int lo, int hi);
double parse_double_in(const QString& text, const QString& what, double lo, double hi);

// Ranges wider than the windows' spin boxes, for scripts, yet far from where the size arithmetic
// or the work would run away: 1200 DPI is beyond any print raster, 100 pages to a sheet and 50 x 50
// poster sheets beyond any real job.
constexpr int MAX_DPI = 1200;
constexpr int MAX_PER_SHEET = 100;
constexpr int MAX_POSTER_SIDE_SHEETS = 50;
constexpr double MAX_OVERLAP_MM = 100.0;
constexpr double MIN_ZOOM = 0.01, MAX_ZOOM = 100.0;

// A file the command will write (-o OUT, --preview), checked before any work: a folder, a named
// pipe, a device or a link to one is a VantorelError (exit 1) naming it, and so is the same file
// as one of the command's inputs (by any name: a link, a hard link), which the result would
// replace while it is still being read.
void check_output_target(const QString& path, const QStringList& inputs = {});

// Where a result goes: -o OUT (type by extension) or --print [--printer NAME].
struct OutputArgs
{
    QString out_path;
    bool print = false;
    QString printer;
    bool progress = false;   // --progress: "page K/N" lines on stderr
    OutputAdjustment colour; // --profile FILE.icc [--intent I]: the output profile chosen
    QString proof_path;      // --proof PREVIEW.png
};
OutputArgs read_output_args(ArgReader& args, bool output_optional = false);

// --profile FILE.icc [--intent perceptual|relative|saturation] [--proof PREVIEW.png], for the
// commands that compose designs. The profile is checked at once: an unusable one is a
// ProfileError (exit 1) naming it, before anything is made or printed.
void read_colour_args(ArgReader& args, OutputArgs& out);
std::vector<CliOption> colour_options();

// The profile a result's colours go through: --profile's, else with --print the printer's own;
// none without either.
std::shared_ptr<const OutputProfile> effective_profile(const OutputArgs& out);
// With an effective profile, its intent: the sources of a composed sheet are then brought from
// their own profiles to sRGB as they load, before the sheet goes to the profile.
std::optional<RenderingIntent> sources_to_srgb(const OutputArgs& out);
// Writes --proof (when given) for this page: the soft proof of effective_profile, from
// source_icc (the design's embedded profile; sRGB when empty), at dpi.
void write_proof(const OutputArgs& out, const QImage& page, int dpi, const QByteArray& source_icc = {});
// The pages with --proof written from the first one as it passes.
ImageProducer with_proof(ImageProducer pages, const OutputArgs& out, int dpi);

// Help entries that several commands share, worded once.
CliOption size_option(const QString& syntax, const QString& what, CliValues keys = CliValues::PresetKeys);
CliOption dpi_option();
CliOption no_mirror_option();
CliOption progress_option();
// -o OUT, --print and --printer NAME; pdf_only for commands whose result has several pages.
std::vector<CliOption> output_options(bool pdf_only);

// Writes a PNG converted to 8-bit RGB with a dpi tag, replacing OUT only when complete.
void write_png_result(const QImage& image, const QString& out_path, int dpi);

// Single-image results: PNG, PDF of exactly width_cm x height_cm, or a print.
void write_single_image_result(const QImage& image, double width_cm, double height_cm,
                               const OutputArgs& out, int dpi);
// The same for a page made straight into its PNG: make_png(options) returns the page encoded as
// encode_rgb_png encodes it with those options (the ones the target needs).
void write_single_png_result(const std::function<QByteArray(const PngEncodeOptions&)>& make_png,
                             double width_cm, double height_cm, const OutputArgs& out, int dpi);

// Prints a line on stdout / stderr as UTF-8. Control characters in it (from a file name, an
// option's value, a label written into the store by hand) are shown escaped, \n, \t, \x1b, so
// that a line stays one line and nothing reaches the terminal as a command.
void out_line(const QString& text);
void err_line(const QString& text);
// One line of tab-separated fields, each escaped as out_line escapes.
void out_fields(const QStringList& fields);
QString escape_controls(const QString& text);

// Libraries print notices of their own on the process's stderr (libpng's "libpng error: ...",
// libtiff's warnings, fontconfig): not this program's output, which on failure is one line
// saying why. This points file descriptor 2 at the null device and keeps the original stderr for
// this program's own lines, which go through cli_stderr(). Call once, first thing.
void keep_stderr_for_own_lines();
FILE* cli_stderr();
bool cli_stderr_is_terminal();   // this program's stderr, for a progress bar

}  // namespace vantorel
