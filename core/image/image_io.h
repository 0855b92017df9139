// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Reading design images. Pixels are used in their stored orientation (orientation tags are never
// applied) and their colour mode is kept: greyscale stays Format_Grayscale8, an alpha channel
// stays as non-premultiplied Format_ARGB32, everything else becomes Format_RGB32 (palettes
// expanded). Every failure is an ImageError naming the file.
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <cstdint>

namespace vantorel {

// Largest decoded image accepted, in megabytes of pixels; a header claiming more is refused
// before anything is allocated. A 48-megapixel RGBA photo needs about 190 MB.
constexpr int IMAGE_ALLOCATION_LIMIT_MB = 1024;

// The error every unreadable design image gets: "cannot read image PATH: why".
[[noreturn]] void throw_unreadable_image(const QString& path, const QString& why);

// Throws that error for a path that is missing, not a file, or empty.
void check_readable_file(const QString& path);

// Throws it for a header claiming more pixels than IMAGE_ALLOCATION_LIMIT_MB holds (at four
// bytes each), before anything is allocated.
void check_claimed_size(const QString& path, qint64 width_px, qint64 height_px);

// The file's bytes, through ordinary reads (a mapped file that shrinks under the reader ends the
// process). Throws ImageError as check_readable_file, and "the file changed while it was read"
// when the bytes that came are not the size the open file had.
QByteArray read_image_file(const QString& path);
// The same from a file opened already, read from its start.
QByteArray read_image_file(QFile& file, const QString& path);

// Throws that error when decoding an image of `size` pixels would hold `bytes` at once, more
// than DECODE_BUDGET_BYTES (core/base/memory_budget.h): its pixel size says why.
void check_decode_bytes(const QString& path, QSize size, std::int64_t bytes);

// What decoding the file holds at its peak, in bytes: its pixels as the decoder makes them,
// the copy normalize_format converts them into, and a progressive JPEG's coefficients. With
// min_size, as load_image_for_preview decodes it for that size. From the header alone; 0 when
// the header cannot be read (the decode then fails on its own).
std::int64_t decode_bytes(const QString& path, QSize min_size = QSize());

// Decodes the whole file. Throws ImageError for a missing, unreadable, truncated, zero-byte or
// non-image file, or one whose header claims an absurd size or more than check_decode_bytes
// allows.
QImage load_image(const QString& path);

// Decodes the file at a reduced size of at least min_w x min_h where the format can do so
// cheaply (JPEG DCT scaling by 1/2, 1/4, 1/8, as decode_scale_denominator picks it); otherwise
// the full image. For previews only.
QImage load_image_for_preview(const QString& path, int min_w, int min_h);

// Pixel size read from the header only. Throws ImageError as load_image.
QSize read_image_size(const QString& path);

// Qt's reader as every design image is read through it: orientation tags left alone, and what
// one image may take to decode as the reader's own allocation limit.
void prepare_image_reader(QImageReader& reader);

// The size the prepared reader's header states, after check_claimed_size and check_decode_bytes;
// throws ImageError naming `path` for a file that is no image or whose size is not stated.
QSize checked_header_size(QImageReader& reader, const QString& path);

// Decodes through the prepared reader, refusing what load_image refuses, in the kept colour mode.
QImage read_checked_image(QImageReader& reader, const QString& path);

// What the general reader holds at its peak for an image of `size` its header says decodes to
// `format` (Format_Invalid when it does not say).
std::int64_t general_decode_bytes(QSize size, QImage::Format format);

// The one kept colour mode: Grayscale8, ARGB32 (non-premultiplied) or RGB32.
QImage normalize_format(const QImage& image);

// 8-bit RGB for display and output: alpha dropped without blending, no colour management.
QImage to_rgb888(const QImage& image);

}  // namespace vantorel
