// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Colour management with Little CMS 2: the composed 8-bit RGB of a page converted to a printer's
// output profile at the last step, a soft proof of the same conversion for the screen, and the
// profiles images carry inside them.
//
// Off unless a profile is chosen: without a transform nothing here runs and every output keeps
// its pixels exactly. Composition, previews and packing never see a transform; only the page
// encoder (PngEncodeOptions::colour) and the proof do.
#include "core/base/errors.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vantorel {

// An output profile that cannot be used: missing, damaged, or not an RGB output profile. The
// text names the file.
class ProfileError : public VantorelError { using VantorelError::VantorelError; };

enum class RenderingIntent {
    Perceptual,
    RelativeColorimetric,   // always with black-point compensation: a shop's dark tones keep detail
    Saturation,
};

// "perceptual", "relative", "saturation"; nothing for anything else.
std::optional<RenderingIntent> parse_intent(const QString& name);
QString intent_name(RenderingIntent intent);

// A ready 8-bit RGB to RGB conversion (lcms2's precomputed 8-bit tables). Safe to use from several
// threads at once: the encoder's bands call it side by side.
class ColourTransform
{
public:
    ~ColourTransform();
    ColourTransform(const ColourTransform&) = delete;
    ColourTransform& operator=(const ColourTransform&) = delete;

    // Converts `pixels` packed R, G, B pixels; in and out may be the same buffer.
    void apply(const unsigned char* in, unsigned char* out, qsizetype pixels) const;
    // The image as 8-bit RGB (alpha dropped without blending), converted in bands on the pool.
    QImage applied(const QImage& image) const;

    struct Handle;   // lcms2's transform, kept out of this header

private:
    friend std::shared_ptr<const ColourTransform> make_colour_transform(Handle*);
    explicit ColourTransform(Handle* handle) : handle_(handle) {}
    Handle* handle_;
};

// Checks that the file is a usable RGB output profile and returns its bytes. Throws ProfileError
// naming the file otherwise.
QByteArray read_output_profile(const QString& profile_path);

// From the source's colours (its embedded profile when source_icc holds one that lcms2 accepts
// as RGB, else sRGB) to the output profile's, with the intent. Throws ProfileError naming the
// output profile's file when it is unusable.
std::shared_ptr<const ColourTransform> output_transform(const QString& profile_path, RenderingIntent intent,
                                                        const QByteArray& source_icc = {});

// A chosen output profile with its intent, checked once; hands out the transform from each
// source's colours, made once per source profile and shared. Safe to use from several threads.
class OutputProfile
{
public:
    // Throws ProfileError naming the file when it is not a usable RGB output profile.
    static std::shared_ptr<const OutputProfile> open(const QString& profile_path, RenderingIntent intent);

    QString path() const { return path_; }
    RenderingIntent intent() const { return intent_; }
    // From source_icc (an embedded profile; sRGB when empty or unusable) to this profile.
    std::shared_ptr<const ColourTransform> transform(const QByteArray& source_icc = {}) const;

    OutputProfile(QString path, RenderingIntent intent) : path_(std::move(path)), intent_(intent) {}

private:
    QString path_;
    RenderingIntent intent_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const ColourTransform> from_srgb_;
    // The last few embedded profiles met: a job's pages (a poster's tiles) share their source's.
    mutable std::vector<std::pair<QByteArray, std::shared_ptr<const ColourTransform>>> from_embedded_;
};

// The soft proof: what the output profile will print, shown on an sRGB screen. With mark_gamut,
// colours the printer cannot reach come out grey. Throws as output_transform.
std::shared_ptr<const ColourTransform> proof_transform(const QString& profile_path, RenderingIntent intent,
                                                       bool mark_gamut = false,
                                                       const QByteArray& source_icc = {});

// What an image file says about its own colours, read from its header alone (the pixels are
// never decoded): the ICC profile embedded in it (a JPEG's APP2 markers, a PNG's iCCP chunk, a
// TIFF's tag) and whether it is a four-channel (CMYK or YCCK) JPEG. Empty when there is none or
// the file cannot be read (reading it is not this function's job; the loader reports that).
struct EmbeddedColour
{
    QByteArray icc;
    bool four_channel_jpeg = false;
};
EmbeddedColour read_embedded_colour(const QString& image_path);
QByteArray embedded_icc_profile(const QString& image_path);   // read_embedded_colour's icc

// The colour space of an ICC profile's data ("RGB", "CMYK", "GRAY", ...); empty when it is not a
// profile lcms2 can open.
QString icc_colour_space(const QByteArray& icc);

// A CMYK JPEG decoded through the CMYK profile it carries, to sRGB (Format_RGB32) with the
// intent, in place of the image library's plain conversion. Nothing when the file is not a CMYK
// JPEG with a usable CMYK profile. Throws ImageError naming the file for damaged data.
std::optional<QImage> load_cmyk_jpeg_with_profile(const QString& path, RenderingIntent intent);

// A design that goes onto a colour-managed sheet with others, decoded whole and brought to
// sRGB, the sheet's colours, as it loads: from the RGB profile it carries (alpha kept, the
// decoded format kept), or a CMYK JPEG through its CMYK profile. Nothing when the file carries
// no usable profile: the plain decode is already sRGB by assumption. Throws as load_image.
std::optional<QImage> load_design_in_srgb(const QString& image_path, RenderingIntent intent);

}  // namespace vantorel
