// SPDX-License-Identifier: AGPL-3.0-or-later
// Output profiles against lcms2's own command-line tool on the profiles Debian ships, the refusals
// of unusable profiles, and the profiles embedded in images.
#include "core/compose/two_zone.h"
#include "core/image/colour.h"
#include "core/image/image_io.h"
#include "core/image/png_encode.h"
#include "tests/support/fixtures.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

using namespace vantorel;

namespace {

const QString ICC_DIR = QStringLiteral("/usr/share/color/icc");

// Every 8-bit level of each channel meets every other somewhere: a 256 x 96 ramp image whose
// rows cross the three channels with coarse steps of the other two.
QImage colour_ramp()
{
    QImage img(256, 96, QImage::Format_RGB888);
    for (int y = 0; y < img.height(); ++y) {
        uchar* row = img.scanLine(y);
        const int other = (y % 32) * 8 + 4;
        for (int x = 0; x < 256; ++x) {
            const int channel = y / 32;
            row[3 * x + channel] = uchar(x);
            row[3 * x + (channel + 1) % 3] = uchar(other);
            row[3 * x + (channel + 2) % 3] = uchar(255 - other);
        }
    }
    return img;
}

int max_channel_difference(const QImage& a, const QImage& b)
{
    const QImage x = to_rgb888(a), y = to_rgb888(b);
    if (x.size() != y.size())
        return 256;
    int worst = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int i = 0; i < 3 * x.width(); ++i)
            worst = std::max(worst, std::abs(int(x.constScanLine(r)[i]) - int(y.constScanLine(r)[i])));
    return worst;
}

QImage decode_png(const QByteArray& png)
{
    QImage img;
    img.loadFromData(png, "PNG");
    return img;
}

}  // namespace

TEST(OutputProfile, MatchesLcmsOwnToolPerIntent)
{
    const QString tificc = QStandardPaths::findExecutable("tificc");
    if (tificc.isEmpty())
        GTEST_SKIP() << "tificc (liblcms2-utils) is not installed: run scripts/setup";
    const TempDir dir;
    const QImage source = colour_ramp();
    const QString in_tif = save_image(source, dir.file("in.tif"));

    struct Case { const char* profile; RenderingIntent intent; const char* tool_flags; };
    const Case cases[] = {
        {"colord/AdobeRGB1998.icc", RenderingIntent::Perceptual, "-t0"},
        {"colord/ProPhotoRGB.icc", RenderingIntent::RelativeColorimetric, "-t1 -b"},
        {"colord/WideGamutRGB.icc", RenderingIntent::Saturation, "-t2"},
        {"colord/BestRGB.icc", RenderingIntent::Perceptual, "-t0"},
        {"colord/ProPhotoRGB.icc", RenderingIntent::Perceptual, "-t0"},
        {"colord/Rec709.icc", RenderingIntent::RelativeColorimetric, "-t1 -b"},
        {"compatibleWithAdobeRGB1998.icc", RenderingIntent::Saturation, "-t2"},
        {"LStar-RGB.icc", RenderingIntent::Perceptual, "-t0"},
    };
    for (const Case& c : cases) {
        const QString profile = ICC_DIR + "/" + c.profile;
        SCOPED_TRACE(testing::Message() << c.profile << " " << intent_name(c.intent).toStdString());
        if (!QFile::exists(profile)) {
            ADD_FAILURE() << "missing test profile (icc-profiles-free, colord-data): " << profile.toStdString();
            continue;
        }
        const QString out_tif = dir.file("out.tif");
        QFile::remove(out_tif);
        QStringList args = QString(c.tool_flags).split(' ');
        args << "-o" + profile << in_tif << out_tif;
        QProcess tool;
        tool.start(tificc, args);
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        const QImage expected = load_image(out_tif);

        PngEncodeOptions options;
        options.profile = OutputProfile::open(profile, c.intent);
        const QImage ours = decode_png(encode_rgb_png(source, options));
        EXPECT_LE(max_channel_difference(ours, expected), 1);
        // The transform did something: these profiles are not sRGB.
        EXPECT_GT(max_channel_difference(ours, source), 1);
    }
}

TEST(OutputProfile, NoTransformKeepsTheBytes)
{
    const QImage source = colour_ramp();
    PngEncodeOptions with_none;
    with_none.source_icc = read_all(ICC_DIR + "/colord/AdobeRGB1998.icc");   // no profile: ignored
    EXPECT_EQ(encode_rgb_png(source, with_none), encode_rgb_png(source));
    EXPECT_EQ(decode_png(encode_rgb_png(source)).convertToFormat(QImage::Format_RGB888), source);
}

TEST(OutputProfile, UnusableProfilesAreRefusedNamingTheFile)
{
    const TempDir dir;
    QByteArray truncated = read_all(ICC_DIR + "/colord/AdobeRGB1998.icc");
    ASSERT_FALSE(truncated.isEmpty());
    truncated.truncate(200);
    write_all(dir.file("cut.icc"), truncated);
    write_all(dir.file("text.icc"), "not a profile at all\n");
    struct Case { QString path; const char* why; };
    const Case cases[] = {
        {dir.file("missing.icc"), "cannot read"},
        {dir.file("cut.icc"), "not a usable colour profile"},
        {dir.file("text.icc"), "not a usable colour profile"},
        {ICC_DIR + "/Gray.icc", "not an RGB profile"},
        {"/usr/share/color/icc/ghostscript/default_cmyk.icc", "not an RGB profile"},
        {ICC_DIR + "/ITULab.icc", "not an RGB profile"},
        {dir.path(), "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            output_transform(c.path, RenderingIntent::Perceptual);
            ADD_FAILURE() << "accepted";
        } catch (const ProfileError& e) {
            const std::string text = e.what();
            // Named as the system spells paths, with backslashes on Windows.
            EXPECT_NE(text.find(QDir::toNativeSeparators(c.path).toStdString()), std::string::npos) << text;
            EXPECT_NE(text.find(c.why), std::string::npos) << text;
        }
    }
}

TEST(OutputProfile, IntentNamesRoundTrip)
{
    for (const RenderingIntent i : {RenderingIntent::Perceptual, RenderingIntent::RelativeColorimetric,
                                    RenderingIntent::Saturation})
        EXPECT_EQ(parse_intent(intent_name(i)), i);
    EXPECT_EQ(parse_intent("absolute"), std::nullopt);
    EXPECT_EQ(parse_intent("Perceptual"), std::nullopt);
}

// A source in Adobe RGB is converted from Adobe RGB: the same stored pixels give other printed
// colours than the same file without its profile, and the ones lcms2's tool gives.
TEST(EmbeddedProfile, AdobeRgbSourceIsConvertedFromItsProfile)
{
    const QString tificc = QStandardPaths::findExecutable("tificc");
    if (tificc.isEmpty())
        GTEST_SKIP() << "tificc (liblcms2-utils) is not installed: run scripts/setup";
    const TempDir dir;
    const QByteArray adobe = read_all(ICC_DIR + "/colord/AdobeRGB1998.icc");
    const QString output = ICC_DIR + "/colord/ProPhotoRGB.icc";
    QImage source = colour_ramp();
    source.setColorSpace(QColorSpace::fromIccProfile(adobe));
    ASSERT_TRUE(source.colorSpace().isValid());
    for (const char* ext : {"png", "jpg", "tif"}) {
        SCOPED_TRACE(ext);
        const QString path = save_image(source, dir.file(QString("adobe.") + ext), 100);
        const QByteArray icc = embedded_icc_profile(path);
        EXPECT_EQ(icc_colour_space(icc), "RGB");
        EXPECT_EQ(icc, adobe) << "the embedded profile, byte for byte";
    }
    const QString tif = dir.file("adobe.tif");
    const QString out_tif = dir.file("out.tif");
    QProcess tool;
    tool.start(tificc, {"-t0", "-o" + output, tif, out_tif});   // tificc honours the embedded one
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    const QImage stored = to_rgb888(load_image(tif));
    PngEncodeOptions from_adobe, from_srgb;
    from_adobe.profile = from_srgb.profile = OutputProfile::open(output, RenderingIntent::Perceptual);
    from_adobe.source_icc = embedded_icc_profile(tif);
    const QImage ours = decode_png(encode_rgb_png(stored, from_adobe));
    EXPECT_LE(max_channel_difference(ours, load_image(out_tif)), 1);
    EXPECT_GT(max_channel_difference(ours, decode_png(encode_rgb_png(stored, from_srgb))), 5);
}

TEST(EmbeddedProfile, NoneWhereTheFileHasNone)
{
    const TempDir dir;
    for (const char* ext : {"png", "jpg", "tif"}) {
        SCOPED_TRACE(ext);
        EXPECT_TRUE(embedded_icc_profile(save_image(colour_ramp(), dir.file(QString("plain.") + ext))).isEmpty());
    }
    write_all(dir.file("junk.png"), "\x89PNG\r\n\x1a\n\0\0\0\xff" "iCCPxx");
    EXPECT_TRUE(embedded_icc_profile(dir.file("junk.png")).isEmpty());
    EXPECT_TRUE(embedded_icc_profile(dir.file("absent.jpg")).isEmpty());
}

// The soft proof through an sRGB printer profile shows the design as it is, and the gamut marks
// raise no false alarm on colours every profile here can print.
TEST(SoftProof, ShowsWhatTheProfileCanPrint)
{
    const QImage source = colour_ramp();
    const auto same = proof_transform(ICC_DIR + "/sRGB.icc", RenderingIntent::RelativeColorimetric);
    EXPECT_LE(max_channel_difference(same->applied(source), source), 2);
    const auto wide = proof_transform(ICC_DIR + "/colord/WideGamutRGB.icc", RenderingIntent::RelativeColorimetric);
    const auto wide_marked = proof_transform(ICC_DIR + "/colord/WideGamutRGB.icc",
                                             RenderingIntent::RelativeColorimetric, true);
    EXPECT_EQ(wide_marked->applied(source), wide->applied(source));
}

// A row goes through the thread's memo of answers: one call over a row with repeats and more
// colours than the memo holds gives what converting each pixel alone gives, and a second
// transform used between two calls of the first lends it none of its answers.
TEST(OutputProfile, RowsMatchPixelByPixelConversion)
{
    const auto adobe = output_transform(ICC_DIR + "/colord/AdobeRGB1998.icc", RenderingIntent::Perceptual);
    const auto prophoto = output_transform(ICC_DIR + "/colord/ProPhotoRGB.icc", RenderingIntent::Perceptual);
    std::vector<uchar> row;
    for (int i = 0; i < 40000; ++i) {
        // Every fourth pixel one of a few colours, the rest almost all distinct.
        const int v = i % 4 == 0 ? (i / 4) % 5 * 50 : i * 7;
        row.insert(row.end(), {uchar(v), uchar(v >> 8), uchar(255 - v % 256)});
    }
    const qsizetype pixels = qsizetype(row.size() / 3);
    auto one_by_one = [&](const ColourTransform& t) {
        std::vector<uchar> out(row.size());
        for (qsizetype i = 0; i < pixels; ++i)
            t.apply(row.data() + 3 * i, out.data() + 3 * i, 1);
        return out;
    };
    const std::vector<uchar> expected_adobe = one_by_one(*adobe), expected_prophoto = one_by_one(*prophoto);
    ASSERT_NE(expected_adobe, expected_prophoto);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        std::vector<uchar> a = row, b(row.size());
        adobe->apply(a.data(), a.data(), pixels);   // in place
        EXPECT_EQ(a, expected_adobe);
        prophoto->apply(row.data(), b.data(), pixels);
        EXPECT_EQ(b, expected_prophoto);
    }
}

namespace {

// A CMYK JPEG as a prepress program writes one: inks stored inverted under an Adobe marker,
// quality 100, the CMYK profile in its APP2 markers. One flat 16 x 16 patch per ink mix, so the
// decoded samples are the stored ones.
void write_cmyk_jpeg(const QString& path, const std::vector<std::array<uchar, 4>>& inks, const QByteArray& icc)
{
    const int w = 16 * int(inks.size()), h = 16;
    std::vector<uchar> samples(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                samples[(std::size_t(y) * w + x) * 4 + c] = uchar(255 - inks[std::size_t(x / 16)][std::size_t(c)]);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
#ifdef _WIN32
    // The wide name: a narrow one goes through the ANSI code page, which cannot name the test's
    // Arabic folder.
    std::FILE* f = _wfopen(reinterpret_cast<const wchar_t*>(path.utf16()), L"wb");
#else
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
#endif
    ASSERT_NE(f, nullptr);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_CMYK);   // stored as CMYK, with the Adobe marker
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (!icc.isEmpty())
        jpeg_write_icc_profile(&cinfo, reinterpret_cast<const JOCTET*>(icc.constData()), unsigned(icc.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = samples.data() + std::size_t(cinfo.next_scanline) * w * 4;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

}  // namespace

// A CMYK JPEG is decoded through the profile it carries, as lcms2's own JPEG tool decodes it,
// not by the image library's plain ink inversion; the header check finds it and its profile.
TEST(EmbeddedProfile, CmykJpegIsDecodedThroughItsProfile)
{
    const QString jpgicc = QStandardPaths::findExecutable("jpgicc");
    if (jpgicc.isEmpty())
        GTEST_SKIP() << "jpgicc (liblcms2-utils) is not installed: run scripts/setup";
    const QByteArray cmyk_icc = read_all("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    ASSERT_FALSE(cmyk_icc.isEmpty());
    const TempDir dir;
    const QString path = dir.file("cmyk.jpg");
    // Pure inks, a rich black, a skin tone and paper white.
    const std::vector<std::array<uchar, 4>> inks = {
        {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255}, {150, 120, 110, 255},
        {20, 60, 80, 5}, {0, 0, 0, 0}};
    write_cmyk_jpeg(path, inks, cmyk_icc);
    const EmbeddedColour embedded = read_embedded_colour(path);
    EXPECT_TRUE(embedded.four_channel_jpeg);
    EXPECT_EQ(embedded.icc, cmyk_icc);

    const std::optional<QImage> ours = load_cmyk_jpeg_with_profile(path, RenderingIntent::Perceptual);
    ASSERT_TRUE(ours.has_value());
    const QString out = dir.file("tool.jpg");
    QProcess tool;
    // lcms2's built-in sRGB, the one the decode converts to ("*sRGB" names it to the tools): the
    // sRGB.icc file on disk maps the darkest inks to other levels.
    tool.start(jpgicc, {"-t0", "-q100", "-o*sRGB", path, out});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QImage expected = load_image(out), naive = load_image(path);
    int worst_naive = 0;
    for (std::size_t i = 0; i < inks.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "patch " << i);
        const QPoint centre(16 * int(i) + 8, 8);
        const QColor a = ours->pixelColor(centre), b = expected.pixelColor(centre), n = naive.pixelColor(centre);
        // The tool's output is itself a JPEG: a level or two of its own rounding.
        EXPECT_LE(std::abs(a.red() - b.red()), 2);
        EXPECT_LE(std::abs(a.green() - b.green()), 2);
        EXPECT_LE(std::abs(a.blue() - b.blue()), 2);
        worst_naive = std::max({worst_naive, std::abs(n.red() - b.red()), std::abs(n.green() - b.green()),
                                std::abs(n.blue() - b.blue())});
    }
    EXPECT_GT(worst_naive, 20) << "the plain conversion should differ: the test would show nothing";

    // Without a profile, or for an RGB JPEG, the plain loader keeps the file.
    write_cmyk_jpeg(dir.file("bare.jpg"), inks, {});
    EXPECT_FALSE(load_cmyk_jpeg_with_profile(dir.file("bare.jpg"), RenderingIntent::Perceptual).has_value());
    EXPECT_TRUE(read_embedded_colour(dir.file("bare.jpg")).four_channel_jpeg);
    const QString rgb = save_image(colour_ramp(), dir.file("rgb.jpg"), 95);
    EXPECT_FALSE(read_embedded_colour(rgb).four_channel_jpeg);
    EXPECT_FALSE(load_cmyk_jpeg_with_profile(rgb, RenderingIntent::Perceptual).has_value());
}

// A two-zone design on a colour-managed output: each zone's file is brought from the profile it
// carries to sRGB before the zones meet (an Adobe RGB photo beside a plain one, a CMYK JPEG
// through its own profile); without colour management the stored values are taken as they are.
TEST(EmbeddedProfile, TwoZoneSourcesMeetInSrgb)
{
    const TempDir dir;
    const QByteArray adobe = read_all(ICC_DIR + "/colord/AdobeRGB1998.icc");
    QImage tagged = solid_image(60, 60, QColor(40, 180, 90));
    tagged.setColorSpace(QColorSpace::fromIccProfile(adobe));
    ASSERT_TRUE(tagged.colorSpace().isValid());
    const QString adobe_png = save_image(tagged, dir.file("adobe.png"));
    // Qt's own conversion of the same pixels: an implementation other than ours.
    const QColor adobe_in_srgb = tagged.convertedToColorSpace(QColorSpace::SRgb).pixelColor(30, 30);
    const QString plain_png = save_image(solid_image(60, 60, QColor(200, 60, 30)), dir.file("plain.png"));
    const QString cmyk_jpg = dir.file("cmyk.jpg");
    std::vector<std::array<uchar, 4>> inks(4, {255, 0, 0, 0});   // cyan ink alone, one 64 x 16 patch
    write_cmyk_jpeg(cmyk_jpg, inks, read_all("/usr/share/color/icc/ghostscript/default_cmyk.icc"));
    const QColor cmyk_in_srgb =
        load_cmyk_jpeg_with_profile(cmyk_jpg, RenderingIntent::Perceptual)->pixelColor(32, 8);
    const QColor cmyk_plain = load_image(cmyk_jpg).pixelColor(32, 8);

    struct Case { const char* name; QString path_a; bool managed; QColor expected_a; int tolerance; };
    const Case cases[] = {
        {"Adobe RGB, managed", adobe_png, true, adobe_in_srgb, 2},
        {"Adobe RGB, not managed", adobe_png, false, QColor(40, 180, 90), 0},
        {"CMYK JPEG, managed", cmyk_jpg, true, cmyk_in_srgb, 0},
        {"CMYK JPEG, not managed", cmyk_jpg, false, cmyk_plain, 0},
        {"no profile, managed", plain_png, true, QColor(200, 60, 30), 0},
    };
    ASSERT_GT(std::abs(adobe_in_srgb.red() - 40) + std::abs(adobe_in_srgb.green() - 180), 10);
    ASSERT_GT(std::abs(cmyk_in_srgb.green() - cmyk_plain.green()) + std::abs(cmyk_in_srgb.blue() - cmyk_plain.blue()), 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 2 x 1 cm at 100 DPI: zone A the left half, zone B (the plain file) the right.
        const QImage canvas = compose_split_zones(
            c.path_a, plain_png, 2.0, 1.0, 0.5, SplitDirection::Vertical, 100, 1.0, {}, 1.0, {},
            c.managed ? std::optional(RenderingIntent::Perceptual) : std::nullopt);
        const QColor a = canvas.pixelColor(canvas.width() / 4, canvas.height() / 2);
        EXPECT_LE(std::abs(a.red() - c.expected_a.red()), c.tolerance);
        EXPECT_LE(std::abs(a.green() - c.expected_a.green()), c.tolerance);
        EXPECT_LE(std::abs(a.blue() - c.expected_a.blue()), c.tolerance);
        EXPECT_EQ(canvas.pixelColor(canvas.width() * 3 / 4, canvas.height() / 2), QColor(200, 60, 30));
    }
}
