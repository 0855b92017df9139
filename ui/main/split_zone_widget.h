// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The live preview of a two-zone design, which is also its framing editor: drag the handle bar
// to move the divider, drag inside a zone to pan its image; the main window's zoom buttons call
// zoom_in / zoom_out / zoom_reset. It composes reduced copies of the two images at its own size
// on every change, with the same functions and the same zoom and pan that printing uses at 300
// DPI, so the print shows the framing seen here.
#include "core/compose/two_zone.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vantorel {

inline const QColor DIVIDER_COLOR{0xff, 0x5f, 0x38};   // the accent
inline const QColor HANDLE_COLOR{20, 20, 24, 235};
constexpr int HANDLE_THICKNESS_PX = 16;                // half of it is the hit tolerance
constexpr int PREVIEW_CACHE_MAX_SIDE = 1600;           // longest side of each kept copy
constexpr double ZOOM_MAX = 4.0;

class ColourTransform;
class ProofRunner;
class SplitZonePreview;

// The surface that shows the rendered canvas and takes the mouse. It is exactly the size of the
// rendered pixmap, so a position on it is a position on the canvas.
class _DividerLabel : public QLabel
{
    Q_OBJECT
public:
    explicit _DividerLabel(SplitZonePreview* owner);

    bool divider_dragging = false;
    bool pan_dragging = false;

    // The label never holds its owner's size up: the owner renders to fit its own size.
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SplitZonePreview* owner_;
};

class SplitZonePreview : public QWidget
{
    Q_OBJECT
public:
    explicit SplitZonePreview(QWidget* parent = nullptr);

    // Reads the file and keeps a copy of at most PREVIEW_CACHE_MAX_SIDE a side; the zone's zoom
    // becomes unset (the next render fits the whole image), its pan stays. Throws ImageError for
    // an unreadable file and then leaves the zone as it was.
    void set_zone_image(Zone zone, const QString& path);
    void set_canvas_size(double width_cm, double height_cm);
    void set_direction(SplitDirection direction);
    void set_mirror(bool mirror);
    void set_split_ratio(double ratio);   // bounded to 0.05..0.95

    // Steps of 0.01, up to ZOOM_MAX and down to the zone's fit zoom; reset returns to the fit
    // zoom and the centred pan.
    void zoom_in(Zone zone);
    void zoom_out(Zone zone);
    void zoom_reset(Zone zone);
    // The zoom at which the image just fills the zone (crop to fill, 1.0), the pan centred: one
    // click instead of a run of 1 % steps from the fitted start.
    void zoom_fill(Zone zone);
    // The zoom (relative to crop to fill) at which the whole image just fits inside the zone, at
    // render_size or else the last render; 1.0 when there is no image or no render.
    double get_zoom_min(Zone zone, std::optional<QSize> render_size = std::nullopt) const;

    void refresh();
    // The soft proof the composed preview is shown through (nothing: as it is); refreshes.
    void set_proof(std::shared_ptr<const ColourTransform> proof);
    ProofRunner* proof_runner() const { return proof_runner_; }

    // Hit tests and drag steps, in label (canvas) coordinates.
    bool is_on_handle(QPointF pos) const;
    std::optional<Zone> zone_at(QPointF pos) const;   // none outside the canvas or without a render
    void update_ratio_from_pos(QPointF pos);
    void begin_zone_pan(Zone zone, QPointF pos);
    void update_zone_pan(QPointF pos);
    bool has_zone_image(Zone zone) const;

    // The canvas size in pixels that fits the widget's current size.
    QSize render_size() const;

    // The design's state; the main window reads zone_zoom and zone_pan to compose for print.
    double canvas_w_cm = 10.0;
    double canvas_h_cm = 10.0;
    SplitDirection direction = SplitDirection::Vertical;
    double split_ratio = 0.5;
    bool mirror = false;
    std::map<Zone, QImage> zone_images;     // the kept copies; a null image is no image
    std::map<Zone, double> zone_zoom;       // negative: unset, resolved to the fit zoom
    std::map<Zone, ZonePan> zone_pan;
    std::optional<QSize> _last_render_size;   // absent while fewer than two images are set
    _DividerLabel* label = nullptr;

signals:
    void dividerReleased(double ratio);
    void zonePanReleased(vantorel::Zone zone);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct PanDrag
    {
        Zone zone;
        QPointF start;
        ZonePan pan_at_start;
    };
    friend class _DividerLabel;

    // The line's position on the rendered canvas: x for a vertical divider (where mirroring
    // moves it), y for a horizontal one.
    std::int64_t divider_position(QSize render) const;
    // The copy to compose a zone from: the kept copy, or the smallest of its reductions that is
    // still at least as large as the image appears on screen, so that a drag costs what the
    // screen shows rather than what the copy holds.
    const QImage& source_for(Zone zone, QSize zone_size, double zoom) const;
    // The zone's source window resized as `framing` says, reused while the source, the window
    // and the size stay the same: the zone not being dragged, or an image whose on-screen size
    // does not change while the divider moves.
    const QImage& resized_part(Zone zone, const QImage& source, const ZoneFraming& framing);
    // compose_split_images over the two zones, with their resized parts reused where possible.
    QImage compose(QSize render);
    void draw_overlay(QPixmap& pixmap) const;

    struct ResizedPart
    {
        qint64 source_key = 0;
        CropBox cut;
        QSize size;
        QImage part;
    };

    std::optional<PanDrag> _pan_drag;
    // Per zone: the copy reduced by steps of the square root of two, largest first.
    std::map<Zone, std::vector<QImage>> reductions_;
    std::map<Zone, ResizedPart> parts_;
    std::shared_ptr<const ColourTransform> proof_;
    ProofRunner* proof_runner_ = nullptr;
};

}  // namespace vantorel
