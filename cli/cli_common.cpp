#include "cli/cli_common.h"

#include "cli/cli.h"
#include "core/base/errors.h"
#include "core/image/image_io.h"
#include "core/image/png_encode.h"
#include "core/output/printing.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>
#include <cstdio>

namespace vantorel {

void out_line(const QString& text)
{
    const QByteArray b = text.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, std::size_t(b.size()), stdout);
    std::fflush(stdout);
}

void err_line(const QString& text)
{
    const QByteArray b = text.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, std::size_t(b.size()), stderr);
}

double parse_double(const QString& text, const QString& what)
{
    bool ok = false;
    const double v = text.toDouble(&ok);   // QString::toDouble uses the C locale: "." only
    if (!ok || !std::isfinite(v))
        throw UsageError(("bad " + what + ": " + text).toStdString());
    return v;
}

int parse_int(const QString& text, const QString& what)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        throw UsageError(("bad " + what + ": " + text).toStdString());
    return v;
}

SizeArg parse_size(const QString& text)
{
    static const QRegularExpression wxh(
        R"(^\s*([0-9]+(?:\.[0-9]+)?)\s*[xX×]\s*([0-9]+(?:\.[0-9]+)?)\s*$)");
    const auto m = wxh.match(text);
    if (m.hasMatch()) {
        SizeArg s;
        // Typed sizes are lengths, shown as such ("10x15" is 10.0 x 15.0, as the GUI would
        // store it); a preset key keeps its numbers' form below.
        s.width_cm = Number(m.captured(1).toDouble());
        s.height_cm = Number(m.captured(2).toDouble());
        if (!(s.width_cm.value > 0) || !(s.height_cm.value > 0))
            throw UsageError(("bad size: " + text).toStdString());
        return s;
    }
    _init_user_data();
    const PresetMap presets = load_presets();
    const Preset* p = presets.find(text);
    if (!p)
        throw UsageError(("bad size (neither WxH nor a preset key): " + text).toStdString());
    SizeArg s;
    s.width_cm = p->width_cm;
    s.height_cm = p->height_cm;
    s.orientation_locked = p->orientation_locked;
    s.preset_key = text;
    return s;
}

bool ArgReader::flag(const QString& name)
{
    return args_.removeAll(name) > 0;
}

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

QStringList ArgReader::positionals()
{
    for (const QString& a : args_)
        if (a.startsWith("--") || (a.startsWith('-') && a.size() > 1 && !a.at(1).isDigit()))
            throw UsageError(("unknown option: " + a).toStdString());
    return args_;
}

OutputArgs read_output_args(ArgReader& args, bool output_optional)
{
    OutputArgs out;
    out.out_path = args.value("-o").value_or(QString());
    out.print = args.flag("--print");
    out.printer = args.value("--printer").value_or(QString());
    out.progress = args.flag("--progress");
    if (!out.printer.isEmpty() && !out.print)
        throw UsageError("--printer goes with --print");
    if (out.print && !out.out_path.isEmpty())
        throw UsageError("give either -o OUT or --print, not both");
    if (!out.print && out.out_path.isEmpty() && !output_optional)
        throw UsageError("give -o OUT or --print");
    return out;
}

CliOption size_option(const QString& spec, const QString& what, CliValues keys)
{
    return {spec, what + ": WxH in centimetres (each above 0) or a preset key", keys};
}

CliOption dpi_option()
{
    return {"--dpi N", "resolution of the composed image in dots per inch, a whole number from 1 "
                       "(default 300)"};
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

void write_png_result(const QImage& image, const QString& out_path, int dpi)
{
    PngEncodeOptions options;
    options.dpi = dpi;
    const QByteArray png = encode_rgb_png(image, options);
    QSaveFile file(out_path);   // replaces OUT only once the whole image is written
    if (!file.open(QIODevice::WriteOnly))
        throw VantorelError(out_path + ": cannot write: " + file.errorString());
    if (file.write(png) != png.size()) {
        file.cancelWriting();
        throw VantorelError(out_path + ": cannot write: " + file.errorString());
    }
    if (!file.commit())
        throw VantorelError(out_path + ": cannot write: " + file.errorString());
}

void write_single_image_result(const QImage& image, double width_cm, double height_cm,
                               const OutputArgs& out, int dpi)
{
    if (out.print) {
        print_image(image, width_cm, height_cm, SUMATRA_PATH(),
                    out.printer.isEmpty() ? std::nullopt : std::optional<QString>(out.printer));
        return;
    }
    const QString ext = QFileInfo(out.out_path).suffix().toLower();
    if (ext == "png") {
        write_png_result(image, out.out_path, dpi);
        return;
    }
    if (ext == "pdf") {
        export_as_pdf(image, width_cm, height_cm, out.out_path);
        return;
    }
    throw UsageError(("OUT must end in .png or .pdf: " + out.out_path).toStdString());
}

}  // namespace vantorel
