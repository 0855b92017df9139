// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/cli_common.h"

#include "cli/cli.h"
#include "core/base/errors.h"
#include "core/image/image_io.h"
#include "core/image/png_encode.h"
#include "core/output/printing.h"
#include "core/platform/platform.h"
#include "core/store/paths.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QRegularExpression>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(VANTOREL_SANITIZE) || defined(VANTOREL_TSAN)
#include <sanitizer/common_interface_defs.h>
#endif

namespace vantorel {

// Makes control characters visible, so that text such as a file name can neither break an output
// line in two nor send escape sequences to the terminal. Printable text of any script passes
// unchanged.
QString escape_controls(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // The loop sees UTF-16 units. Half of a surrogate pair has a category of its own, not
        // Other_Control, so characters beyond U+FFFF come through whole.
        if (c.category() != QChar::Other_Control) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            // Hex digits are padded with zeros to a fixed width: ESC becomes \x1b and BEL, with
            // the value 7, becomes \x07.
            out += c.unicode() < 0x100 ? QString("\\x%1").arg(c.unicode(), 2, 16, QChar('0'))
                                       : QString("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
        }
    }
    return out;
}

// The newline is added after escaping, so it is the only one in the output. The flush lets a
// program reading through a pipe see each line at once.
void out_line(const QString& text)
{
    const QByteArray b = escape_controls(text).toUtf8() + '\n';
    std::fwrite(b.constData(), 1, std::size_t(b.size()), stdout);
    std::fflush(stdout);
}

// Each field is escaped before the join: a tab inside a field turns into \t, and the real tabs
// left are exactly the separators. A reader can split the line on tabs and get the same number of
// fields back.
void out_fields(const QStringList& fields)
{
    QStringList escaped;
    for (const QString& f : fields)
        escaped << escape_controls(f);
    const QByteArray b = escaped.join('\t').toUtf8() + '\n';
    std::fwrite(b.constData(), 1, std::size_t(b.size()), stdout);
    std::fflush(stdout);
}

namespace {
FILE* own_stderr = nullptr;   // the original stderr once keep_stderr_for_own_lines has run
// Means something only while own_stderr is set; otherwise cli_stderr_is_terminal asks the platform
// afresh.
bool own_stderr_is_terminal = false;
}

// After the diversion the question can no longer be put to fd 2, so the answer remembered from
// before it is given.
bool cli_stderr_is_terminal()
{
    return own_stderr ? own_stderr_is_terminal : platform::stderr_is_terminal();
}

// The program's own messages have to go through this stream: once stderr is diverted, anything
// written to plain stderr is lost.
FILE* cli_stderr()
{
    return own_stderr ? own_stderr : stderr;
}

// Splits the program's own lines from what libraries write to stderr, which goes nowhere
// afterwards. Meant to run once, because a second call would ask about the terminal when fd 2 has
// already moved.
void keep_stderr_for_own_lines()
{
    own_stderr_is_terminal = platform::stderr_is_terminal();   // before fd 2 leads elsewhere
    own_stderr = platform::divert_stderr_to_null();              // nullptr: one stderr for all
#if defined(VANTOREL_SANITIZE) || defined(VANTOREL_TSAN)
    // A sanitizer's report is not chatter. Unless it is told to write to files, it goes where
    // this program's lines go.
    const auto logs_to_files = [](const char* variable) {
        const char* options = std::getenv(variable);
        return options && std::strstr(options, "log_path");
    };
    // A log_path in any one of the three variables leaves the report target alone for whichever
    // sanitizer is built in. If the diversion failed, own_stderr is null and reports already go to
    // the ordinary stderr.
    if (own_stderr && !logs_to_files("ASAN_OPTIONS") && !logs_to_files("UBSAN_OPTIONS")
        && !logs_to_files("TSAN_OPTIONS"))
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(fileno(own_stderr))));
#endif
}

// Escaped like standard output, so a message that quotes a strange file name still takes one line.
void err_line(const QString& text)
{
    const QByteArray b = escape_controls(text).toUtf8() + '\n';
    std::fwrite(b.constData(), 1, std::size_t(b.size()), cli_stderr());
}

double parse_double(const QString& text, const QString& what)
{
    bool ok = false;
    const double v = text.toDouble(&ok);   // QString::toDouble uses the C locale: "." only
    if (!ok || !std::isfinite(v))
        throw UsageError(("bad " + what + ": " + text).toStdString());
    return v;
}

// Checks no range beyond that of int itself: a number too large for int fails the conversion and
// is reported as bad.
int parse_int(const QString& text, const QString& what)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        throw UsageError(("bad " + what + ": " + text).toStdString());
    return v;
}

// Both limits are allowed values. Text that is no number and a number out of range get the same
// message, which states the limits.
int parse_int_in(const QString& text, const QString& what, int lo, int hi)
{
    bool ok = false;
    // Read as 64 bits and compared before narrowing; lo and hi are ints, so whatever passes the
    // check fits the cast at the end.
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < lo || v > hi)
        throw UsageError(QString("%1 must be a whole number within %2..%3: %4")
                             .arg(what).arg(lo).arg(hi).arg(text).toStdString());
    return int(v);
}

double parse_double_in(const QString& text, const QString& what, double lo, double hi)
{
    bool ok = false;
    const double v = text.toDouble(&ok);   // QString::toDouble uses the C locale: "." only
    // Written as "not inside" rather than "below or above", because NaN compares false with
    // everything and would slip through the second form.
    if (!ok || !(v >= lo && v <= hi))
        throw UsageError((what + " must lie within " + QString::number(lo) + ".." + QString::number(hi)
                          + ": " + text).toStdString());
    return v;
}

// Only looks and throws, writing nothing, so it can run before the costly work. An empty path
// means no file is wanted and passes.
void check_output_target(const QString& path, const QStringList& inputs)
{
    if (path.isEmpty())
        return;
    const QString why = why_not_replaceable(path);
    if (!why.isEmpty())
        throw VantorelError(ErrorKind::OutputRefused, path, path + ": cannot write: " + why);
    // Catches a command such as one that reads a.png and names a.png as its output, which would
    // replace the user's original.
    for (const QString& input : inputs)
        if (same_file(path, input))
            throw VantorelError(ErrorKind::OutputRefused, path,
                                path + ": cannot write: is the same file as the input " + input);
}

// WxH is tried first and anything that does not match is looked up as a preset key. So "0x10" is
// refused for its side, while "-5x10" does not match the pattern and is refused as neither a size
// nor a key.
SizeArg parse_size(const QString& text, const QString& what)
{
    // Static, so the pattern is compiled once. It takes x, X or the multiplication sign with
    // optional spaces, and plain decimals without sign or exponent: "20 x 9.5" gives 20 and 9.5,
    // but ".5x10" does not match.
    static const QRegularExpression wxh(
        R"(^\s*([0-9]+(?:\.[0-9]+)?)\s*[xX×]\s*([0-9]+(?:\.[0-9]+)?)\s*$)");
    const auto m = wxh.match(text);
    if (m.hasMatch()) {
        SizeArg s;
        // Typed sizes are lengths, shown as such ("10x15" is 10.0 x 15.0, as the GUI would
        // store it); a preset key keeps its numbers' form below.
        s.width_cm = Number(m.captured(1).toDouble());
        s.height_cm = Number(m.captured(2).toDouble());
        for (const double side_cm : {s.width_cm.value, s.height_cm.value})
            if (!(side_cm > 0 && side_cm <= MAX_LENGTH_CM))
                throw UsageError(("bad " + what + " (each side more than 0 and at most "
                                  + QString::number(MAX_LENGTH_CM) + " cm): " + text).toStdString());
        return s;
    }
    // Reached only for a preset key, so a typed size never touches the user data. The set-up has
    // to come before the presets are loaded.
    _init_user_data();
    const PresetMap presets = load_presets();
    // Points into the local map, so the fields are copied into the result before the function
    // returns.
    const Preset* p = presets.find(text);
    if (!p)
        throw UsageError(("bad " + what + " (neither WxH nor a preset key): " + text).toStdString());
    SizeArg s;
    s.width_cm = p->width_cm;
    s.height_cm = p->height_cm;
    s.orientation_locked = p->orientation_locked;
    s.preset_key = text;
    return s;
}

// Removes every occurrence, so a repeated flag does no harm. What is taken out here no longer
// reaches positionals(), which refuses leftover options.
bool ArgReader::flag(const QString& name)
{
    return args_.removeAll(name) > 0;
}

// Takes the first occurrence with the word after it, whatever that word looks like, so a value may
// begin with a dash. A second "-o b.png" stays in the list, and positionals() then reports its -o
// as unknown.
std::optional<QString> ArgReader::value(const QString& name)
{
    const int i = int(args_.indexOf(name));
    if (i < 0)
        return std::nullopt;
    if (i + 1 >= args_.size())
        throw UsageError((name + " needs a value").toStdString());
    const QString v = args_.at(i + 1);
    args_.remove(i, 2);
    return v;
}

// Call this after all flags and values have been read, since any option still in the list counts
// as unknown. A lone "-" and words such as "-5" pass as positionals.
QStringList ArgReader::positionals()
{
    for (const QString& a : args_)
        if (a.startsWith("--") || (a.startsWith('-') && a.size() > 1 && !a.at(1).isDigit()))
            throw UsageError(("unknown option: " + a).toStdString());
    return args_;
}

// On return either print is set or out_path is filled, never both; neither is possible only when
// output_optional is true.
OutputArgs read_output_args(ArgReader& args, bool output_optional)
{
    OutputArgs out;
    out.out_path = args.value("-o").value_or(QString());
    out.print = args.flag("--print");
    // Kept as an optional so that a printer given as an empty string can be told from no --printer
    // at all.
    const std::optional<QString> printer = args.value("--printer");
    out.printer = printer.value_or(QString());
    out.progress = args.flag("--progress");
    // An empty name would quietly mean the default printer.
    if (printer && printer->trimmed().isEmpty())
        throw UsageError("--printer needs a printer's name; leave it out for the default printer");
    if (printer && !out.print)
        throw UsageError("--printer goes with --print");
    if (out.print && !out.out_path.isEmpty())
        throw UsageError("give either -o OUT or --print, not both");
    if (!out.print && out.out_path.isEmpty() && !output_optional)
        throw UsageError("give -o OUT or --print");
    return out;
}

// Has to run after read_output_args on the same out, because the check of --proof reads out.print.
void read_colour_args(ArgReader& args, OutputArgs& out)
{
    const std::optional<QString> profile = args.value("--profile");
    const std::optional<QString> intent_text = args.value("--intent");
    const std::optional<QString> proof = args.value("--proof");
    RenderingIntent intent = RenderingIntent::Perceptual;
    if (intent_text) {
        const std::optional<RenderingIntent> parsed = parse_intent(*intent_text);
        if (!parsed)
            throw UsageError(("bad --intent (perceptual, relative or saturation): " + *intent_text).toStdString());
        if (!profile)
            throw UsageError("--intent goes with --profile");
        intent = *parsed;
    }
    if (profile && profile->trimmed().isEmpty())
        throw UsageError("--profile needs a profile's file");
    if (proof) {
        if (!proof->endsWith(".png", Qt::CaseInsensitive))
            throw UsageError(("PREVIEW must end in .png: " + *proof).toStdString());
        // With --print alone the printer may still turn out to have no profile; that is not known
        // here and write_proof reports it.
        if (!profile && !out.print)
            throw UsageError("--proof needs --profile (or --print to a printer that has one)");
        check_output_target(*proof);
        out.proof_path = *proof;
    }
    // Opened last, so a mistake in the other colour options is reported before the profile's file
    // is read.
    if (profile)
        out.colour.profile = OutputProfile::open(*profile, intent);
}

// Describes what read_colour_args accepts, including the default intent and the three intent
// words; change the two together.
std::vector<CliOption> colour_options()
{
    return {
        {"--profile FILE.icc", "convert the result's colours to this RGB output profile (default: "
                               "none, or with --print the printer's own; colours as they are)",
         CliValues::Files},
        {"--intent INTENT", "with --profile: perceptual (default), relative (relative colorimetric "
                            "with black-point compensation) or saturation"},
        {"--proof PREVIEW.png", "also write the soft proof: the result (its first page) as the "
                                "profile will print it, for an sRGB screen", CliValues::Files},
    };
}

// A profile given on the command line wins. Without one, only printing asks the printer for its
// own, and a file output gets null, which leaves the colours as they are.
std::shared_ptr<const OutputProfile> effective_profile(const OutputArgs& out)
{
    if (out.colour.profile || !out.print)
        return out.colour.profile;
    const QString printer = resolve_printer_name(out.printer.isEmpty() ? std::nullopt
                                                                      : std::optional<QString>(out.printer));
    return printer_adjustment(printer).profile;
}

// The one result answers two questions: whether a profile applies at all and, if so, with which
// intent.
std::optional<RenderingIntent> sources_to_srgb(const OutputArgs& out)
{
    const std::shared_ptr<const OutputProfile> profile = effective_profile(out);
    return profile ? std::optional(profile->intent()) : std::nullopt;
}

void write_proof(const OutputArgs& out, const QImage& page, int dpi, const QByteArray& source_icc)
{
    if (out.proof_path.isEmpty())
        return;
    const std::shared_ptr<const OutputProfile> profile = effective_profile(out);
    if (!profile)
        throw VantorelError(out.proof_path + ": no profile to proof: the printer has none; give --profile");
    write_png_result(proof_transform(profile->path(), profile->intent(), false, source_icc)->applied(page),
                     out.proof_path, dpi);
}

// Passes the pages through unchanged and writes the proof when the first one is pulled, before
// handing it on. Nothing is rendered ahead, and a producer without pages leaves no proof. The
// lambda keeps its own copy of out, so the caller's may go away.
ImageProducer with_proof(ImageProducer pages, const OutputArgs& out, int dpi)
{
    if (out.proof_path.isEmpty())
        return pages;
    return [pages = std::move(pages), out, dpi, first = true]() mutable -> std::optional<QImage> {
        std::optional<QImage> page = pages();
        if (page && first)
            write_proof(out, *page, dpi);
        first = false;
        return page;
    };
}

// The limit shown is the same constant parse_size checks against, so the help cannot drift from
// the rule.
CliOption size_option(const QString& syntax, const QString& what, CliValues keys)
{
    return {syntax, what + ": WxH in centimetres (each above 0, at most " + QString::number(MAX_LENGTH_CM)
                      + ") or a preset key", keys};
}

CliOption dpi_option()
{
    return {"--dpi N", QString("resolution of the composed image in dots per inch, a whole number "
                               "from 1 to %1 (default 300)").arg(MAX_DPI)};
}

CliOption no_mirror_option()
{
    return {"--no-mirror", "do not mirror (default: mirrored left to right for transfer)"};
}

CliOption progress_option()
{
    return {"--progress", "one line \"page K/N\" on stderr per finished page (default: a bar when "
                          "stderr is a terminal, otherwise nothing)"};
}

// pdf_only changes only the text for -o; the printing options stay the same.
std::vector<CliOption> output_options(bool pdf_only)
{
    return {
        {"-o OUT",
         pdf_only ? QString("write the pages to OUT, a .pdf file: every page exactly the sheet's "
                            "size, images lossless")
                  : QString("write the result to OUT: .pdf (one page of exactly the physical size, "
                            "image lossless) or .png (8-bit RGB with the resolution tag)"),
         CliValues::Files},
        {"--print", "print instead of writing a file, silently at 100 % scale"},
        {"--printer NAME", "with --print: the printer (default: the system's default printer)"},
    };
}

// Previews and proofs: written as they are, never through a profile.
void write_png_result(const QImage& image, const QString& out_path, int dpi)
{
    PngEncodeOptions options;
    options.dpi = dpi;
    write_file_atomically(out_path, encode_rgb_png(image, options));   // OUT replaced only when complete
}

void write_single_image_result(const QImage& image, double width_cm, double height_cm,
                               const OutputArgs& out, int dpi)
{
    // The encoder refers to image without copying it, so it must not be kept beyond this call.
    write_single_png_result([&](const PngEncodeOptions& options) { return encode_rgb_png(image, options); },
                            width_cm, height_cm, out, dpi);
}

// Takes an encoder instead of finished bytes because the PNG options depend on the destination,
// which is settled here. A wrong file ending is therefore refused before anything is encoded.
void write_single_png_result(const std::function<QByteArray(const PngEncodeOptions&)>& make_png,
                             double width_cm, double height_cm, const OutputArgs& out, int dpi)
{
    // Comes before the ending is looked at, since out_path is empty when printing.
    if (out.print) {
        print_pages(single_png_page(make_png, width_cm, height_cm), sumatra_path(),
                    out.printer.isEmpty() ? std::nullopt : std::optional<QString>(out.printer),
                    PRINT_IMAGE_TIMEOUT_S, out.colour);
        return;
    }
    // Only the part after the last dot counts, in either case: "a.b.PNG" gives "png".
    const QString ext = QFileInfo(out.out_path).suffix().toLower();
    if (ext == "png") {
        // The colour settings choose the options first and the resolution is set on top of them;
        // in the other order it would be overwritten.
        PngEncodeOptions options = print_page_png_options(out.colour);
        options.dpi = dpi;
        write_file_atomically(out.out_path, make_png(options));   // OUT replaced only when complete
        return;
    }
    if (ext == "pdf") {
        export_pdf(single_png_page(make_png, width_cm, height_cm), out.out_path, {}, out.colour);
        return;
    }
    throw UsageError(("OUT must end in .png or .pdf: " + out.out_path).toStdString());
}

}  // namespace vantorel
