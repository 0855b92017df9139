// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Preview pieces several windows share: the one image-to-pixmap conversion, a compact whole-number
// entry, and the zoomable preview of a finished canvas or sheet.
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QWidget>

#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;

namespace vantorel {

class ColourTransform;
class ProofRunner;

// A composed image as an opaque RGB pixmap. Alpha is dropped without blending (the colour stored
// under a transparent pixel is what prints, so it is what the preview shows) and palettes are
// expanded. The pixmap owns its pixels; the image need not outlive the call.
QPixmap image_to_qpixmap(const QImage& image);

// ▼ [field] ▲, a whole-number entry narrow enough for a table row. ▼ stays on the left and ▲ on
// the right also inside right-to-left windows.
class NumberSpinner : public QWidget
{
    Q_OBJECT
public:
    // The start value is stored as given (not clamped); every later change is clamped.
    explicit NumberSpinner(int val = 1, int min_val = 1, int max_val = 200, QWidget* parent = nullptr);

    int value() const { return val; }
    // Clamps, rewrites the field and emits valueChanged, also when the value did not change.
    void setValue(int val);
    void increment();
    void decrement();

    const int min_val;
    const int max_val;
    QPushButton* minus_btn = nullptr;
    QLineEdit* line_edit = nullptr;
    QPushButton* plus_btn = nullptr;

signals:
    void valueChanged(int value);

private:
    // User edits only: a number takes effect clamped while the field keeps the text as typed;
    // anything else (empty, a lone sign) changes nothing.
    void on_text_edited(const QString& text);

    int val;
};

// The scrollable preview of a canvas or sheet: fitted to the view at 100 %, zoomable in additive
// steps of 0.01 between MIN_ZOOM and MAX_ZOOM, reporting presses as fractions of the shown image.
// The fit is computed when an image is set or the zoom changes, not when the view is resized.
class ZoomableImageView : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr double MIN_ZOOM = 0.25;
    static constexpr double MAX_ZOOM = 4.0;
    static constexpr double ZOOM_STEP = 0.01;

    ZoomableImageView();

    // Shows the image, through the soft proof when one is set.
    void set_image(const QImage& image);
    void clear_image(const QString& placeholder_text = QString());
    // The soft proof the image is shown through; nothing shows it as it is. The image set last
    // is shown again through the new proof, keeping the zoom.
    void set_proof(std::shared_ptr<const ColourTransform> proof);
    void zoom_in();
    void zoom_out();
    void zoom_reset();

    double zoom() const { return zoom_factor; }
    bool has_image() const { return source_pixmap.has_value(); }
    // The full size of the image set last; empty without one.
    QSize image_size() const { return source_pixmap ? source_pixmap->size() : QSize(); }
    // The image as shown at full size (proofed when a proof is set and its copy is ready).
    QImage shown_image() const { return source_pixmap ? source_pixmap->toImage() : QImage(); }
    ProofRunner* proof_runner() const { return proof_runner_; }
    // The size the image takes at zoom 1.0 in the viewport as it is now.
    QSize fitted_size() const;

    QLabel* image_label = nullptr;

signals:
    void zoomChanged(double factor);
    void imageClicked(double fx, double fy);

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSize target_size() const;
    void render();
    void show_through_proof();

    // Kept at full size: every render scales from it afresh, so zoom steps never degrade.
    std::optional<QPixmap> source_pixmap;
    QImage source_image;   // as set; shown through proof when there is one
    std::shared_ptr<const ColourTransform> proof;
    ProofRunner* proof_runner_ = nullptr;
    double zoom_factor = 1.0;
    std::optional<QPoint> drag_from;   // where the last drag step ended, in screen pixels
};

// The left-to-right mark, placed before and after a width × height pair inside Arabic text so the
// pair keeps its left-to-right order.
inline constexpr char16_t LRM = u'\u200E';

// How a product or sheet is listed: "ورقة كاملة A4 — ‎21.0×29.7‎ سم".
struct Preset;
QString preset_list_text(const Preset& preset);

}  // namespace vantorel
