// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/image/colour.h"

#include "core/base/worker_pool.h"
#include "core/image/image_io.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace vantorel {

struct ColourTransform::Handle
{
    cmsHTRANSFORM transform = nullptr;
    // Tells the threads' colour memos which transform they hold answers of: addresses are
    // reused once a transform is gone, serial numbers never.
    std::uint64_t serial = 0;
};

std::shared_ptr<const ColourTransform> make_colour_transform(ColourTransform::Handle* handle)
{
    return std::shared_ptr<const ColourTransform>(new ColourTransform(handle));
}

namespace {

// A profile is a few kilobytes to a few megabytes; anything far larger is not one.
constexpr qint64 MAX_PROFILE_BYTES = 64 << 20;

std::atomic<std::uint64_t> next_transform_serial{1};

// lcms2 reports through one process-wide handler; the last message on each thread says why a
// profile was refused.
thread_local std::string last_lcms_message;

void on_lcms_error(cmsContext, cmsUInt32Number, const char* text)
{
    last_lcms_message = text ? text : "";
}

void install_error_handler()
{
    static std::once_flag once;
    std::call_once(once, [] { cmsSetLogErrorHandler(on_lcms_error); });
}

struct ProfileCloser
{
    void operator()(void* p) const { if (p) cmsCloseProfile(p); }
};
using ProfilePtr = std::unique_ptr<void, ProfileCloser>;

ProfilePtr open_profile(const QByteArray& bytes)
{
    install_error_handler();
    return ProfilePtr(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
}

cmsUInt32Number lcms_intent(RenderingIntent intent)
{
    switch (intent) {
    case RenderingIntent::Perceptual: return INTENT_PERCEPTUAL;
    case RenderingIntent::RelativeColorimetric: return INTENT_RELATIVE_COLORIMETRIC;
    case RenderingIntent::Saturation: return INTENT_SATURATION;
    }
    return INTENT_PERCEPTUAL;
}

// No cache: lcms2's one-pixel cache lives in the transform and would be shared by the bands'
// threads. The 8-bit optimisation (precomputed tables) stays on.
cmsUInt32Number lcms_flags(RenderingIntent intent)
{
    cmsUInt32Number flags = cmsFLAGS_NOCACHE;
    if (intent == RenderingIntent::RelativeColorimetric)
        flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
    return flags;
}

// The source side: the embedded profile when it is an RGB one lcms2 can open, else sRGB.
ProfilePtr source_profile(const QByteArray& source_icc)
{
    if (!source_icc.isEmpty()) {
        ProfilePtr p = open_profile(source_icc);
        if (p && cmsGetColorSpace(p.get()) == cmsSigRgbData)
            return p;
    }
    return ProfilePtr(cmsCreate_sRGBProfile());
}

// The output profile opened and checked; every refusal names the file.
ProfilePtr output_profile(const QString& profile_path)
{
    const QByteArray bytes = read_output_profile(profile_path);
    return open_profile(bytes);   // read_output_profile has opened it once already
}

std::shared_ptr<const ColourTransform> wrap(cmsHTRANSFORM t, const QString& profile_path)
{
    if (!t)
        throw ProfileError(QDir::toNativeSeparators(profile_path) + ": cannot convert to this profile"
                           + (last_lcms_message.empty() ? QString() : ": " + QString::fromStdString(last_lcms_message)));
    auto* handle = new ColourTransform::Handle{t, next_transform_serial.fetch_add(1)};
    return make_colour_transform(handle);
}

}  // namespace

ColourTransform::~ColourTransform()
{
    cmsDeleteTransform(handle_->transform);
    delete handle_;
}

namespace {

// The transform's answers for the colours a thread met last, by colour. A page holds far fewer
// colours than pixels (an A4 photo canvas: half a million in 8.7 million pixels, and a logo a few
// hundred), and neighbouring pixels repeat them, so most pixels are answered here and lcms2 sees
// only the rest, in one call per row. The answers are lcms2's own: the result is the same bytes.
struct ColourMemo
{
    static constexpr int BITS = 14;
    static constexpr std::uint32_t EMPTY = 0xffffffffu;   // no 24-bit colour has this key
    struct Entry
    {
        std::uint32_t key;
        std::uint32_t value;   // the answer, packed as the key is
    };
    std::uint64_t serial = 0;
    std::vector<Entry> table;
    std::vector<std::uint32_t> missed_at;
    std::vector<unsigned char> missed_in, missed_out;

    static std::uint32_t slot(std::uint32_t key) { return (key * 2654435761u) >> (32 - BITS); }
    // The pixel's three bytes as they lie in memory, with a zero fourth byte (so never EMPTY).
    static std::uint32_t pack(const unsigned char* p)
    {
        std::uint32_t v = 0;
        std::memcpy(&v, p, 3);
        return v;
    }
    // The same from a four-byte read: for every pixel but a row's last.
    static std::uint32_t pack_wide(const unsigned char* p)
    {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        return v & 0x00ffffffu;
#else
        return v & 0xffffff00u;
#endif
    }

    void hold(std::uint64_t transform_serial)
    {
        if (serial == transform_serial)
            return;
        table.assign(std::size_t(1) << BITS, Entry{EMPTY, 0});
        serial = transform_serial;
    }
};

thread_local ColourMemo colour_memo;

// Below this many pixels a call goes straight to lcms2: the memo would not pay for itself.
constexpr qsizetype MEMO_MIN_PIXELS = 64;

}  // namespace

void ColourTransform::apply(const unsigned char* in, unsigned char* out, qsizetype pixels) const
{
    // lcms2 counts pixels in 32 bits; a row never comes near that, but a whole image might.
    constexpr qsizetype STEP = qsizetype(1) << 20;
    if (pixels > STEP) {
        for (qsizetype done = 0; done < pixels; done += STEP)
            apply(in + 3 * done, out + 3 * done, std::min(STEP, pixels - done));
        return;
    }
    if (pixels < MEMO_MIN_PIXELS) {
        cmsDoTransform(handle_->transform, in, out, cmsUInt32Number(pixels));
        return;
    }
    ColourMemo& memo = colour_memo;
    memo.hold(handle_->serial);
    // Sized for the worst case once; later rows reuse the room.
    if (memo.missed_at.size() < std::size_t(pixels)) {
        memo.missed_at.resize(std::size_t(pixels));
        memo.missed_in.resize(std::size_t(pixels) * 3);
        memo.missed_out.resize(std::size_t(pixels) * 3);
    }
    ColourMemo::Entry* table = memo.table.data();
    std::uint32_t* missed_at = memo.missed_at.data();
    unsigned char* missed_in = memo.missed_in.data();
    std::size_t missed = 0;
    auto look_up = [&](qsizetype i, std::uint32_t key) {
        const ColourMemo::Entry e = table[ColourMemo::slot(key)];
        if (e.key == key) {
            std::memcpy(out + 3 * i, &e.value, 3);   // out may be in itself: this pixel has been read
            return;
        }
        missed_at[missed] = std::uint32_t(i);
        std::memcpy(missed_in + 3 * missed, &key, 3);
        ++missed;
    };
    for (qsizetype i = 0; i + 1 < pixels; ++i)
        look_up(i, ColourMemo::pack_wide(in + 3 * i));
    look_up(pixels - 1, ColourMemo::pack(in + 3 * (pixels - 1)));
    if (missed == 0)
        return;
    unsigned char* missed_out = memo.missed_out.data();
    cmsDoTransform(handle_->transform, missed_in, missed_out, cmsUInt32Number(missed));
    for (std::size_t j = 0; j < missed; ++j) {
        const unsigned char* b = missed_out + 3 * j;
        std::memcpy(out + 3 * std::size_t(missed_at[j]), b, 3);
        const std::uint32_t key = ColourMemo::pack(missed_in + 3 * j);
        table[ColourMemo::slot(key)] = {key, ColourMemo::pack(b)};
    }
}

QImage ColourTransform::applied(const QImage& image) const
{
    QImage rgb = to_rgb888(image);
    if (rgb.isNull())
        return rgb;
    const int w = rgb.width();
    // The copy may still share the source's pixels: detach it once here, since scanLine() on
    // many threads at once would each detach and free the others' rows.
    uchar* const bits = rgb.bits();
    const qsizetype stride = rgb.bytesPerLine();
    parallel_for(rgb.height(), [&](std::int64_t y0, std::int64_t y1) {
        for (std::int64_t y = y0; y < y1; ++y) {
            uchar* row = bits + y * stride;
            apply(row, row, w);
        }
    }, 16);
    return rgb;
}

std::optional<RenderingIntent> parse_intent(const QString& name)
{
    if (name == QLatin1String("perceptual"))
        return RenderingIntent::Perceptual;
    if (name == QLatin1String("relative"))
        return RenderingIntent::RelativeColorimetric;
    if (name == QLatin1String("saturation"))
        return RenderingIntent::Saturation;
    return std::nullopt;
}

QString intent_name(RenderingIntent intent)
{
    switch (intent) {
    case RenderingIntent::Perceptual: return QStringLiteral("perceptual");
    case RenderingIntent::RelativeColorimetric: return QStringLiteral("relative");
    case RenderingIntent::Saturation: return QStringLiteral("saturation");
    }
    return QStringLiteral("perceptual");
}

QByteArray read_output_profile(const QString& profile_path)
{
    const QString shown = QDir::toNativeSeparators(profile_path);
    QFile file(profile_path);
    if (!QFileInfo(profile_path).isFile() || !file.open(QIODevice::ReadOnly))
        throw ProfileError(shown + ": cannot read the colour profile");
    if (file.size() > MAX_PROFILE_BYTES)
        throw ProfileError(shown + ": not a colour profile (too large)");
    const QByteArray bytes = file.readAll();
    last_lcms_message.clear();
    const ProfilePtr p = open_profile(bytes);
    if (!p)
        throw ProfileError(shown + ": not a usable colour profile (damaged or not ICC)"
                           + (last_lcms_message.empty() ? QString() : ": " + QString::fromStdString(last_lcms_message)));
    if (cmsGetColorSpace(p.get()) != cmsSigRgbData)
        throw ProfileError(shown + ": not an RGB profile (its colour space is " + icc_colour_space(bytes)
                           + "); choose the RGB profile made for the printer");
    const cmsProfileClassSignature cls = cmsGetDeviceClass(p.get());
    if (cls == cmsSigLinkClass || cls == cmsSigNamedColorClass || cls == cmsSigAbstractClass)
        throw ProfileError(shown + ": not an output profile (a device link, named-colour or abstract profile)");
    return bytes;
}

std::shared_ptr<const ColourTransform> output_transform(const QString& profile_path, RenderingIntent intent,
                                                        const QByteArray& source_icc)
{
    const ProfilePtr out = output_profile(profile_path);
    const ProfilePtr in = source_profile(source_icc);
    last_lcms_message.clear();
    return wrap(cmsCreateTransform(in.get(), TYPE_RGB_8, out.get(), TYPE_RGB_8, lcms_intent(intent),
                                   lcms_flags(intent)),
                profile_path);
}

std::shared_ptr<const OutputProfile> OutputProfile::open(const QString& profile_path, RenderingIntent intent)
{
    auto profile = std::make_shared<OutputProfile>(profile_path, intent);
    profile->transform();   // checks the file and makes the common transform at once
    return profile;
}

std::shared_ptr<const ColourTransform> OutputProfile::transform(const QByteArray& source_icc) const
{
    const std::lock_guard lock(mutex_);
    if (source_icc.isEmpty()) {
        if (!from_srgb_)
            from_srgb_ = output_transform(path_, intent_);
        return from_srgb_;
    }
    for (const auto& [icc, made] : from_embedded_)
        if (icc == source_icc)
            return made;
    constexpr std::size_t KEPT = 8;
    if (from_embedded_.size() == KEPT)
        from_embedded_.erase(from_embedded_.begin());
    from_embedded_.emplace_back(source_icc, output_transform(path_, intent_, source_icc));
    return from_embedded_.back().second;
}

std::shared_ptr<const ColourTransform> proof_transform(const QString& profile_path, RenderingIntent intent,
                                                       bool mark_gamut, const QByteArray& source_icc)
{
    const ProfilePtr out = output_profile(profile_path);
    const ProfilePtr in = source_profile(source_icc);
    const ProfilePtr screen(cmsCreate_sRGBProfile());
    cmsUInt32Number flags = lcms_flags(intent) | cmsFLAGS_SOFTPROOFING;
    if (mark_gamut) {
        flags |= cmsFLAGS_GAMUTCHECK;
        const cmsUInt16Number grey[cmsMAXCHANNELS] = {0x8080, 0x8080, 0x8080};
        cmsSetAlarmCodes(grey);
    }
    last_lcms_message.clear();
    // The printed colours are shown as they are (relative colorimetric on the screen side), so
    // the paper's white stays the screen's white.
    return wrap(cmsCreateProofingTransform(in.get(), TYPE_RGB_8, screen.get(), TYPE_RGB_8, out.get(),
                                           lcms_intent(intent), INTENT_RELATIVE_COLORIMETRIC, flags),
                profile_path);
}

QString icc_colour_space(const QByteArray& icc)
{
    const ProfilePtr p = open_profile(icc);
    if (!p)
        return {};
    const cmsUInt32Number sig = cmsGetColorSpace(p.get());
    QString name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((sig >> shift) & 0xff);
        if (c != ' ')
            name += QChar::fromLatin1(c);
    }
    return name;
}

// ---------------------------------------------------------------------------------------------
// Embedded profiles

namespace {

std::uint32_t be32(const char* p)
{
    return (std::uint32_t(uchar(p[0])) << 24) | (std::uint32_t(uchar(p[1])) << 16)
        | (std::uint32_t(uchar(p[2])) << 8) | std::uint32_t(uchar(p[3]));
}

// The iCCP chunk's profile: name, a zero, the method byte (0, deflate), then the zlib stream.
QByteArray png_icc_profile(QFile& file)
{
        if (file.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return {};
    for (;;) {
        const QByteArray header = file.read(8);
        if (header.size() != 8)
            return {};
        const std::uint32_t length = be32(header.constData());
        const QByteArray type = header.mid(4, 4);
        // The profile comes before the image data; at IDAT there is none.
        if (type == "IDAT" || type == "IEND" || length > (1u << 30))
            return {};
        if (type != "iCCP") {
            if (!file.seek(file.pos() + qint64(length) + 4))
                return {};
            continue;
        }
        const QByteArray data = file.read(length);
        const qsizetype zero = data.indexOf('\0');
        if (data.size() != qsizetype(length) || zero < 0 || zero + 2 > data.size() || data[zero + 1] != 0)
            return {};
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            return {};
        QByteArray out;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData() + zero + 2));
        z.avail_in = uInt(data.size() - zero - 2);
        int rc = Z_OK;
        while (rc == Z_OK && out.size() < MAX_PROFILE_BYTES) {
            const qsizetype at = out.size();
            out.resize(at + 65536);
            z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
            z.avail_out = 65536;
            rc = inflate(&z, Z_NO_FLUSH);
            out.resize(at + 65536 - qsizetype(z.avail_out));
        }
        inflateEnd(&z);
        return rc == Z_STREAM_END ? out : QByteArray();
    }
}

struct JpegErrors
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void jpeg_error_exit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

void jpeg_quiet(j_common_ptr, int) {}

// What one JPEG decode gives: its header fields, its profile and, when asked, its samples as
// stored (CMYK stays CMYK). Plain data: it crosses setjmp.
struct JpegRead
{
    const uchar* data = nullptr;
    unsigned long size = 0;
    bool want_pixels = false;
    JOCTET* icc = nullptr;
    unsigned int icc_size = 0;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    bool adobe = false;
    int width = 0, height = 0;
    uchar* pixels = nullptr;   // width * 4 bytes a row for CMYK
    char message[JMSG_LENGTH_MAX] = {};
};

bool read_jpeg(JpegRead& job)
{
    jpeg_decompress_struct cinfo;
    JpegErrors err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpeg_error_exit;
    err.pub.emit_message = jpeg_quiet;
    if (setjmp(err.jump)) {
        (*cinfo.err->format_message)(reinterpret_cast<j_common_ptr>(&cinfo), job.message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, job.data, job.size);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_read_icc_profile(&cinfo, &job.icc, &job.icc_size);
    job.space = cinfo.jpeg_color_space;
    job.adobe = cinfo.saw_Adobe_marker;
    job.width = int(cinfo.image_width);
    job.height = int(cinfo.image_height);
    if (job.want_pixels && job.pixels) {
        cinfo.out_color_space = JCS_CMYK;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = job.pixels + std::size_t(cinfo.output_scanline) * std::size_t(job.width) * 4;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool is_jpeg(const QByteArray& head) { return head.startsWith("\xff\xd8\xff"); }

}  // namespace

namespace {

std::uint16_t be16(const char* p) { return std::uint16_t((uchar(p[0]) << 8) | uchar(p[1])); }

// A JPEG's header up to its first scan: the ICC_PROFILE chunks of its APP2 markers (accepted only
// when every chunk of the sequence is there once, as libjpeg accepts them) and the component count
// of its frame. The compressed data is never read, so this costs a few kilobytes however large
// the photo.
EmbeddedColour jpeg_header_colour(QFile& file)
{
    EmbeddedColour out;
    if (!file.seek(2))
        return out;
    std::vector<QByteArray> chunks;
    bool chunks_valid = true;
    for (;;) {
        char c = 0;
        if (!file.getChar(&c) || uchar(c) != 0xFF)
            break;   // not at a marker: damaged; the decoder will say so
        do {
            if (!file.getChar(&c))
                return out;
        } while (uchar(c) == 0xFF);   // fill bytes
        const uchar marker = uchar(c);
        if (marker == 0xDA || marker == 0xD9)   // start of scan, end of image: the header is over
            break;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;   // markers without a length
        const QByteArray length_bytes = file.read(2);
        if (length_bytes.size() != 2 || be16(length_bytes.constData()) < 2)
            break;
        const qint64 payload = be16(length_bytes.constData()) - 2;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (marker == 0xE2 || frame) {
            const QByteArray data = file.read(payload);
            if (data.size() != payload)
                break;
            if (frame && data.size() >= 6)
                out.four_channel_jpeg = uchar(data[5]) == 4;
            if (marker == 0xE2 && data.startsWith(QByteArray("ICC_PROFILE\0", 12)) && data.size() >= 14) {
                const int seq = uchar(data[12]), count = uchar(data[13]);
                if (chunks.empty() && count > 0)
                    chunks.resize(std::size_t(count));
                if (seq < 1 || count != int(chunks.size()) || !chunks[std::size_t(seq - 1)].isNull())
                    chunks_valid = false;
                else
                    chunks[std::size_t(seq - 1)] = data.mid(14);
            }
        } else if (!file.skip(payload)) {
            break;
        }
    }
    if (chunks_valid && !chunks.empty()
        && std::none_of(chunks.begin(), chunks.end(), [](const QByteArray& b) { return b.isNull(); }))
        for (const QByteArray& chunk : chunks)
            out.icc += chunk;
    return out;
}

// A classic TIFF's first directory: the InterColorProfile tag's bytes, read where the tag points,
// without decoding the image.
QByteArray tiff_icc_profile(QFile& file)
{
    const QByteArray head = file.read(8);
    if (head.size() != 8)
        return {};
    const bool little = head[0] == 'I';
    auto u16 = [little](const char* p) {
        return little ? std::uint16_t(uchar(p[0]) | (uchar(p[1]) << 8)) : be16(p);
    };
    auto u32 = [little](const char* p) {
        return little ? std::uint32_t(uchar(p[0]) | (uchar(p[1]) << 8) | (uchar(p[2]) << 16)
                                      | (std::uint32_t(uchar(p[3])) << 24))
                      : be32(p);
    };
    if (!file.seek(u32(head.constData() + 4)))
        return {};
    const QByteArray count_bytes = file.read(2);
    if (count_bytes.size() != 2)
        return {};
    const QByteArray entries = file.read(qint64(u16(count_bytes.constData())) * 12);
    constexpr std::uint16_t ICC_TAG = 34675;
    for (qsizetype at = 0; at + 12 <= entries.size(); at += 12) {
        const char* e = entries.constData() + at;
        if (u16(e) != ICC_TAG)
            continue;
        const std::uint16_t type = u16(e + 2);   // BYTE or UNDEFINED
        const std::uint32_t n = u32(e + 4);
        if ((type != 1 && type != 7) || n <= 4 || n > MAX_PROFILE_BYTES || !file.seek(u32(e + 8)))
            return {};
        const QByteArray icc = file.read(n);
        return icc.size() == qsizetype(n) ? icc : QByteArray();
    }
    return {};
}

}  // namespace

EmbeddedColour read_embedded_colour(const QString& image_path)
{
    QFile file(image_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.peek(8);
    if (head.startsWith("\x89PNG"))
        return {png_icc_profile(file), false};
    if (is_jpeg(head))
        return jpeg_header_colour(file);
    if (head.startsWith("II*") || head.startsWith("MM\0*"))
        return {tiff_icc_profile(file), false};
    return {};
}

QByteArray embedded_icc_profile(const QString& image_path)
{
    return read_embedded_colour(image_path).icc;
}

std::optional<QImage> load_cmyk_jpeg_with_profile(const QString& path, RenderingIntent intent)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !is_jpeg(file.peek(3)))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    JpegRead job;
    job.data = reinterpret_cast<const uchar*>(bytes.constData());
    job.size = static_cast<unsigned long>(bytes.size());
    if (!read_jpeg(job))
        return std::nullopt;   // the loader reports damaged files in its own words
    QByteArray icc;
    if (job.icc) {
        icc = QByteArray(reinterpret_cast<const char*>(job.icc), qsizetype(job.icc_size));
        std::free(job.icc);
        job.icc = nullptr;
    }
    if ((job.space != JCS_CMYK && job.space != JCS_YCCK) || icc.isEmpty())
        return std::nullopt;
    const ProfilePtr cmyk = open_profile(icc);
    if (!cmyk || cmsGetColorSpace(cmyk.get()) != cmsSigCmykData)
        return std::nullopt;
    check_claimed_size(path, job.width, job.height);

    std::vector<uchar> samples(std::size_t(job.width) * std::size_t(job.height) * 4);
    job.pixels = samples.data();
    job.want_pixels = true;
    if (!read_jpeg(job))
        throw_unreadable_image(path, QString::fromLatin1(job.message));
    if (job.icc)
        std::free(job.icc);

    // Adobe's CMYK JPEGs store the inks inverted (0 = full ink).
    const ProfilePtr srgb(cmsCreate_sRGBProfile());
    const cmsUInt32Number in_format = job.adobe ? (TYPE_CMYK_8 | FLAVOR_SH(1)) : TYPE_CMYK_8;
    cmsHTRANSFORM t = cmsCreateTransform(cmyk.get(), in_format, srgb.get(), TYPE_BGRA_8, lcms_intent(intent),
                                         lcms_flags(intent));
    if (!t)
        return std::nullopt;
    QImage out(job.width, job.height, QImage::Format_RGB32);
    if (out.isNull()) {
        cmsDeleteTransform(t);
        throw out_of_memory_error(QString("the converted image of %1 x %2 px").arg(job.width).arg(job.height), path);
    }
    out.fill(0xff000000u);   // the transform leaves the fourth byte alone: opaque
    parallel_for(job.height, [&](std::int64_t y0, std::int64_t y1) {
        for (std::int64_t y = y0; y < y1; ++y)
            cmsDoTransform(t, samples.data() + std::size_t(y) * std::size_t(job.width) * 4,
                           out.scanLine(int(y)), cmsUInt32Number(job.width));
    }, 16);
    cmsDeleteTransform(t);
    return out;
}

std::optional<QImage> load_design_in_srgb(const QString& image_path, RenderingIntent intent)
{
    const EmbeddedColour embedded = read_embedded_colour(image_path);
    if (embedded.four_channel_jpeg)
        return load_cmyk_jpeg_with_profile(image_path, intent);
    if (icc_colour_space(embedded.icc) != QLatin1String("RGB"))
        return std::nullopt;
    const QImage decoded = load_image(image_path);
    const bool alpha = decoded.hasAlphaChannel();
    // Byte-ordered formats, the same on every processor; alpha is copied through untouched.
    QImage work = decoded.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (work.isNull())
        throw out_of_memory_error(QString("the converted image of %1 x %2 px").arg(decoded.width()).arg(decoded.height()),
                                  image_path);
    const ProfilePtr in = source_profile(embedded.icc);
    const ProfilePtr srgb(cmsCreate_sRGBProfile());
    const cmsUInt32Number format = alpha ? TYPE_RGBA_8 : TYPE_RGB_8;
    last_lcms_message.clear();
    cmsHTRANSFORM t = cmsCreateTransform(in.get(), format, srgb.get(), format, lcms_intent(intent),
                                         lcms_flags(intent) | (alpha ? cmsFLAGS_COPY_ALPHA : 0));
    if (!t)
        return std::nullopt;   // a profile lcms2 opens but cannot convert from: as if it had none
    uchar* const bits = work.bits();   // detached once, before the rows go to the workers
    const qsizetype stride = work.bytesPerLine();
    const int w = work.width();
    parallel_for(work.height(), [&](std::int64_t y0, std::int64_t y1) {
        for (std::int64_t y = y0; y < y1; ++y)
            cmsDoTransform(t, bits + y * stride, bits + y * stride, cmsUInt32Number(w));
    }, 16);
    cmsDeleteTransform(t);
    if (decoded.format() == QImage::Format_Grayscale8 || decoded.format() == QImage::Format_Grayscale16)
        return work;   // no longer grey
    return work.convertToFormat(decoded.format());
}

}  // namespace vantorel
