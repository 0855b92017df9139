// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/main/split_zone_widget.h"

#include "core/image/image_io.h"
#include "core/image/raster.h"
#include "core/image/resample.h"
#include "ui/shared/soft_proof.h"
#include "ui/shared/widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantorel {

namespace {

const QString PROMPT_TEXT = QStringLiteral("ارفع صورتين لرؤية المعاينة");
// Keeps a strip of at least 5% of the canvas for the smaller zone: on an 800 px wide preview the
// divider stops 40 px from either side.
constexpr double RATIO_MIN = 0.05;
constexpr double RATIO_MAX = 0.95;
constexpr double ZOOM_STEP = 0.01;
// Reductions stop before an image gets too small to be worth a level of its own.
constexpr int REDUCTION_MIN_SIDE = 32;

// The size of a copy whose longest side is at most max_side, keeping the aspect ratio; a
// smaller image keeps its size.
QSize bounded_size(QSize size, int max_side)
{
    const int longest = std::max(size.width(), size.height());
    if (longest <= max_side)
        return size;
    // A 6000 x 4000 image with max_side 1500 gives f = 0.25 and 1500 x 1000. The lower clamp
    // matters for extreme strips: 10000 x 3 at max_side 1000 would round its height from 0.3 to 0,
    // an empty image.
    const double f = double(max_side) / longest;
    return {std::clamp(int(round_half_even(size.width() * f)), 1, max_side),
            std::clamp(int(round_half_even(size.height() * f)), 1, max_side)};
}

}  // namespace

// --- _DividerLabel -------------------------------------------------------------------------

_DividerLabel::_DividerLabel(SplitZonePreview* owner) : QLabel(owner), owner_(owner)
{
    setMouseTracking(true);   // moves without a button pressed set the cursor shape
    setAlignment(Qt::AlignTop | Qt::AlignHCenter);
}

// Starts at most one kind of drag, and the two flags are never set together. A press on the handle
// moves the divider to the pointer at once, without waiting for a move.
void _DividerLabel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (divider_dragging || pan_dragging)   // a second button during a drag starts nothing
        return;
    const QPointF pos = event->position();
    // The handle comes first: a press within its band always moves the divider.
    if (owner_->is_on_handle(pos)) {
        divider_dragging = true;
        owner_->update_ratio_from_pos(pos);
        return;
    }
    // A press outside the canvas, or before anything has been rendered, finds no zone and starts
    // no drag.
    const std::optional<Zone> zone = owner_->zone_at(pos);
    if (zone && owner_->has_zone_image(*zone)) {
        pan_dragging = true;
        owner_->begin_zone_pan(*zone, pos);
    }
}

void _DividerLabel::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    const QPointF pos = event->position();
    if (divider_dragging) {
        owner_->update_ratio_from_pos(pos);
    } else if (pan_dragging) {
        owner_->update_zone_pan(pos);
    } else if (owner_->is_on_handle(pos)) {
        // The tests run in the same order as in mousePressEvent, so the cursor shows what a press
        // at this spot would do. While a drag runs, the shape it began with stays.
        setCursor(owner_->direction == SplitDirection::Horizontal ? Qt::SplitVCursor
                                                                  : Qt::SplitHCursor);
    } else if (const std::optional<Zone> zone = owner_->zone_at(pos);
               zone && owner_->has_zone_image(*zone)) {
        setCursor(Qt::OpenHandCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

void _DividerLabel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (divider_dragging) {
        divider_dragging = false;
        // The ratio was already clamped by set_split_ratio during the drag, so listeners get the
        // value on display. They hear of it once, at the end of the drag, not on each move.
        emit owner_->dividerReleased(owner_->split_ratio);
    } else if (pan_dragging) {
        pan_dragging = false;
        // Copied before the reset because the signal still needs the zone, while its handlers
        // should already find no pan in progress.
        const auto drag = owner_->_pan_drag;
        owner_->_pan_drag.reset();
        if (drag)
            emit owner_->zonePanReleased(drag->zone);
    }
}

// --- SplitZonePreview ----------------------------------------------------------------------

SplitZonePreview::SplitZonePreview(QWidget* parent) : QWidget(parent)
{
    for (const Zone zone : ZONES) {
        zone_images[zone] = QImage();
        // A negative zoom means "not chosen yet"; refresh turns it into the fit zoom once both
        // zones have an image and the render size is known.
        zone_zoom[zone] = -1.0;
        zone_pan[zone] = ZonePan{};
        reductions_[zone] = {};
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label = new _DividerLabel(this);
    layout->addWidget(label, 0, Qt::AlignTop | Qt::AlignHCenter);
    proof_runner_ = new ProofRunner(this);
    // Must come last: refresh writes to the label and calls the proof runner. With no images yet,
    // it ends by showing the prompt.
    refresh();
}

bool SplitZonePreview::has_zone_image(Zone zone) const
{
    const auto it = zone_images.find(zone);
    return it != zone_images.end() && !it->second.isNull();
}

void SplitZonePreview::set_zone_image(Zone zone, const QString& path)
{
    // Everything that can fail happens before the zone changes.
    const QSize target = bounded_size(read_image_size(path), PREVIEW_CACHE_MAX_SIDE);
    // Composition keeps colour channels only, so the copy drops alpha at once, before the
    // shrink (three channels to filter instead of four).
    QImage copy = to_rgb888(load_image_for_preview(path, target.width(), target.height()));
    // The decoder may return a size other than the one asked for, so the copy is brought to
    // exactly the target before the reductions are derived from it.
    if (copy.size() != target)
        copy = resample(copy, CropBox{0, 0, double(copy.width()), double(copy.height())},
                        target.width(), target.height());

    // Reductions by steps of 1/sqrt(2): each from the one two steps larger by exactly half, so
    // no level passes through more than a few filters.
    std::vector<QImage> reductions;
    const auto reduce = [](const QImage& from, QSize to) {
        return resample(from, CropBox{0, 0, double(from.width()), double(from.height())},
                        to.width(), to.height());
    };
    // A 1000 x 800 copy gives 707 x 566, 500 x 400, 354 x 283, 250 x 200 and so on. The first two
    // levels come from the copy itself; level k = 3 comes from index 0, the 707 px one. The list
    // therefore runs from large to small, which source_for relies on. A copy too small for a first
    // level leaves the list empty, and the copy serves alone.
    for (int k = 1;; ++k) {
        const double f = std::pow(std::sqrt(0.5), k);
        const QSize size(int(round_half_even(copy.width() * f)), int(round_half_even(copy.height() * f)));
        if (size.width() < REDUCTION_MIN_SIDE || size.height() < REDUCTION_MIN_SIDE)
            break;
        reductions.push_back(reduce(k <= 2 ? copy : reductions[std::size_t(k - 3)], size));
    }

    zone_images[zone] = std::move(copy);
    reductions_[zone] = std::move(reductions);
    // The resized part belongs to the old image. The zoom is unset as well, since the fit zoom
    // depends on the image's shape; the pan keeps its value.
    parts_.erase(zone);
    zone_zoom[zone] = -1.0;
    refresh();
}

void SplitZonePreview::set_canvas_size(double width_cm, double height_cm)
{
    // The preview uses the centimetres for their ratio alone: 20 x 30 and 40 x 60 render alike.
    canvas_w_cm = width_cm;
    canvas_h_cm = height_cm;
    refresh();
}

void SplitZonePreview::set_direction(SplitDirection new_direction)
{
    direction = new_direction;
    refresh();
}

void SplitZonePreview::set_mirror(bool new_mirror)
{
    mirror = new_mirror;
    refresh();
}

void SplitZonePreview::set_split_ratio(double ratio)
{
    // Every change of ratio passes through this clamp, including drags that leave the canvas, so
    // the callers need no range check of their own.
    split_ratio = std::max(RATIO_MIN, std::min(RATIO_MAX, ratio));
    refresh();
}

void SplitZonePreview::zoom_in(Zone zone)
{
    // An unset (negative) zoom stays negative and is resolved at the next render.
    zone_zoom[zone] = std::min(zone_zoom[zone] + ZOOM_STEP, ZOOM_MAX);
    refresh();
}

void SplitZonePreview::zoom_out(Zone zone)
{
    // The floor is worked out for the last rendered size; refresh then checks the zoom again for
    // the size it is about to render.
    zone_zoom[zone] = std::max(zone_zoom[zone] - ZOOM_STEP, get_zoom_min(zone));
    refresh();
}

void SplitZonePreview::zoom_reset(Zone zone)
{
    zone_zoom[zone] = -1.0;
    zone_pan[zone] = ZonePan{};
    refresh();
}

void SplitZonePreview::zoom_fill(Zone zone)
{
    zone_zoom[zone] = 1.0;   // relative to crop to fill; never below the fit zoom, which is at most 1
    zone_pan[zone] = ZonePan{};
    refresh();
}

// Finds the zoom at which the whole image just fits its zone, where 1.0 is crop to fill. An image
// of aspect 1.5 in a zone of aspect 0.5 gives 0.5 / 1.5 = 0.33; equal aspects give 1.0. Without an
// image, a render size or a zone area there is nothing to compare, and the answer is 1.0.
double SplitZonePreview::get_zoom_min(Zone zone, std::optional<QSize> render) const
{
    if (!has_zone_image(zone))
        return 1.0;
    if (!render)
        render = _last_render_size;
    if (!render)
        return 1.0;
    const ZoneBoxes boxes =
        compute_zone_boxes(render->width(), render->height(), split_ratio, direction);
    const QSize size = boxes.size(zone);
    if (size.width() <= 0 || size.height() <= 0)
        return 1.0;
    const QImage& img = zone_images.at(zone);
    const double aspect_img = double(img.width()) / img.height();
    const double aspect_zone = double(size.width()) / size.height();
    return aspect_img > aspect_zone ? aspect_zone / aspect_img : aspect_img / aspect_zone;
}

QSize SplitZonePreview::render_size() const
{
    // Fits the canvas by width first, then by height if it comes out too tall. A widget of 804 x
    // 604 leaves 800 x 600; a 20 x 40 cm canvas gives 800 x 1600, too tall, so it becomes 300 x
    // 600. A zero height counts as square, which avoids the division, and the final floor of 50 px
    // outranks the aspect for very narrow canvases.
    const int avail_w = std::max(width() - 4, 100);
    const int avail_h = std::max(height() - 4, 100);
    const double aspect = canvas_h_cm == 0 ? 1.0 : canvas_w_cm / canvas_h_cm;
    int w = avail_w;
    int h = aspect == 0 ? avail_h : int(w / aspect);
    if (h > avail_h) {
        h = avail_h;
        w = int(h * aspect);
    }
    return {std::max(w, 50), std::max(h, 50)};
}

// Picks the smallest level that still covers the shown size, so the last resize shrinks little and
// never enlarges a reduction. A 1000 x 800 copy shown at 400 x 320 uses the 500 x 400 level, as
// 354 x 283 is too small. The reference points into this object's own images and lasts until the
// zone gets a new one.
const QImage& SplitZonePreview::source_for(Zone zone, QSize zone_size, double zoom) const
{
    const QImage& copy = zone_images.at(zone);
    const double scale =
        zone_image_scale(copy.width(), copy.height(), zone_size.width(), zone_size.height(), zoom);
    const double shown_w = copy.width() * scale, shown_h = copy.height() * scale;
    const QImage* best = &copy;
    for (const QImage& level : reductions_.at(zone)) {
        if (level.width() < shown_w || level.height() < shown_h)
            break;
        best = &level;
    }
    return *best;
}

const QImage& SplitZonePreview::resized_part(Zone zone, const QImage& source,
                                             const ZoneFraming& framing)
{
    // One part is kept per zone. Panning one zone reuses the other's part, and a new mirror or
    // proof setting reuses both. The exact comparison of doubles is enough, because unchanged
    // inputs give the same cut again.
    ResizedPart& cached = parts_[zone];
    const CropBox& c = framing.cut;
    if (cached.part.isNull() || cached.source_key != source.cacheKey() || cached.size != framing.part_size
        || cached.cut.left != c.left || cached.cut.top != c.top || cached.cut.width != c.width
        || cached.cut.height != c.height) {
        cached = ResizedPart{source.cacheKey(), c, framing.part_size,
                             resize_zone_cut(source, c, framing.part_size)};
    }
    return cached.part;
}

// Needs both images present and both zooms already resolved, which refresh sees to. The zones are
// laid out unmirrored; refresh flips the finished canvas as a whole.
QImage SplitZonePreview::compose(QSize render)
{
    const ZoneBoxes boxes = compute_zone_boxes(render.width(), render.height(), split_ratio, direction);
    QImage canvas(render, QImage::Format_RGB888);
    canvas.fill(Qt::white);
    for (const Zone zone : ZONES) {
        const QSize size = boxes.size(zone);
        const QPoint offset = boxes.offset(zone);
        const double zoom = zone_zoom[zone];
        const ZonePan pan = zone_pan[zone];
        const QImage& source = source_for(zone, size, zoom);   // RGB888, like the kept copy
        const ZoneFraming framing = compute_zone_framing(source.width(), source.height(), size.width(),
                                                         size.height(), zoom, pan.x, pan.y);
        const QImage& part = resized_part(zone, source, framing);
        // The framing offset counts from the zone's corner, hence the sum. The clip rectangle
        // keeps the part out of the other zone, and whatever it leaves uncovered stays white.
        paste(canvas, part, offset + framing.offset, QRect(offset, size));
    }
    return canvas;
}

void SplitZonePreview::refresh()
{
    if (!has_zone_image(Zone::A) || !has_zone_image(Zone::B)) {
        // Without a render size the hit tests and both drag updates do nothing, so the prompt text
        // cannot be dragged.
        _last_render_size.reset();
        proof_runner_->request(QImage(), nullptr, [](const QImage&) {});   // a late proof is dropped
        label->setPixmap(QPixmap());
        label->setText(PROMPT_TEXT);
        label->adjustSize();
        return;
    }
    const QSize render = render_size();
    for (const Zone zone : ZONES) {
        // A zoom is raised to a new minimum, never lowered to it.
        const double zmin = get_zoom_min(zone, render);
        double& zoom = zone_zoom[zone];
        // The unset -1 ends here as the fit zoom. A chosen zoom of 0.4 becomes 0.5 when a moved
        // divider raises the minimum to 0.5. This has to precede compose, which uses the zoom as
        // it stands.
        if (zoom < 0 || zoom < zmin)
            zoom = zmin;
        else if (zoom > ZOOM_MAX)
            zoom = ZOOM_MAX;
    }
    QImage canvas = compose(render);
    if (mirror)
        canvas = canvas.mirrored(true, false);
    _last_render_size = render;
    // The divider and handle are drawn over the proofed canvas: they are guides, not the print.
    proof_runner_->request(canvas, proof_, [this](const QImage& shown) {
        QPixmap pixmap = image_to_qpixmap(shown);
        draw_overlay(pixmap);
        label->setText(QString());
        label->setPixmap(pixmap);
        label->resize(pixmap.size());
    });
}

void SplitZonePreview::set_proof(std::shared_ptr<const ColourTransform> proof)
{
    // Compares the pointers, not the transforms: setting the same object again costs no new
    // render.
    if (proof == proof_)
        return;
    proof_ = std::move(proof);
    refresh();
}

std::int64_t SplitZonePreview::divider_position(QSize render) const
{
    if (direction == SplitDirection::Horizontal)
        return round_half_even(render.height() * split_ratio);   // mirroring does not move it
    // At 800 px and a ratio of 0.3 the divider stands at 240, or at 560 when mirrored. Drawing and
    // hit tests both ask here, so the bar and its grab area stay together.
    return round_half_even(render.width() * (mirror ? 1.0 - split_ratio : split_ratio));
}

void SplitZonePreview::draw_overlay(QPixmap& pixmap) const
{
    const int w = pixmap.width(), h = pixmap.height();
    const double half = HANDLE_THICKNESS_PX / 2.0;
    const std::int64_t d = divider_position(pixmap.size());
    QPainter painter(&pixmap);
    const bool horizontal = direction == SplitDirection::Horizontal;
    if (horizontal) {
        painter.fillRect(QRect(0, int(round_half_even(d - half)), w, HANDLE_THICKNESS_PX),
                         HANDLE_COLOR);
        painter.setPen(QPen(DIVIDER_COLOR, 2));
        painter.drawLine(QPointF(0, d), QPointF(w, d));
    } else {
        painter.fillRect(QRect(int(round_half_even(d - half)), 0, HANDLE_THICKNESS_PX, h),
                         HANDLE_COLOR);
        painter.setPen(QPen(DIVIDER_COLOR, 2));
        painter.drawLine(QPointF(d, 0), QPointF(d, h));
    }
    // Three grip dots across the middle of the bar.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xff, 0xff));
    for (const int step : {-14, 0, 14}) {
        const QPointF centre = horizontal ? QPointF(w / 2.0 + step, d) : QPointF(d, h / 2.0 + step);
        painter.drawEllipse(centre, 2.0, 2.0);
    }
}

void SplitZonePreview::resizeEvent(QResizeEvent* event)
{
    // The render size follows the widget's size, and the zones' pixel sizes with it, so the canvas
    // is composed anew rather than stretched.
    QWidget::resizeEvent(event);
    refresh();
}

bool SplitZonePreview::is_on_handle(QPointF pos) const
{
    if (!_last_render_size)
        return false;
    const QSize r = *_last_render_size;
    const double d = double(divider_position(r));
    // 17 px wide with both edges included: one more than the drawn bar.
    if (direction == SplitDirection::Horizontal)
        return std::abs(pos.y() - d) <= HANDLE_THICKNESS_PX / 2.0 && 0 <= pos.x() && pos.x() <= r.width();
    return std::abs(pos.x() - d) <= HANDLE_THICKNESS_PX / 2.0 && 0 <= pos.y() && pos.y() <= r.height();
}

std::optional<Zone> SplitZonePreview::zone_at(QPointF pos) const
{
    if (!_last_render_size)
        return {};
    const QSize r = *_last_render_size;
    if (pos.x() < 0 || pos.x() > r.width() || pos.y() < 0 || pos.y() > r.height())
        return {};
    const double d = double(divider_position(r));
    if (direction == SplitDirection::Horizontal)
        return pos.y() < d ? Zone::A : Zone::B;
    const bool left = pos.x() < d;
    // Mirroring swaps the sides: left of the divider is A normally and B when mirrored. A point
    // exactly on the divider counts as right of it.
    return left != mirror ? Zone::A : Zone::B;
}

// The inverse of divider_position: x = 560 on a mirrored 800 px canvas gives 0.7, then 0.3. The
// render size is at least 50 px each way, so the division is defined.
void SplitZonePreview::update_ratio_from_pos(QPointF pos)
{
    if (!_last_render_size)
        return;
    const QSize r = *_last_render_size;
    double ratio;
    if (direction == SplitDirection::Horizontal) {
        ratio = pos.y() / r.height();
    } else {
        ratio = pos.x() / r.width();
        if (mirror)
            ratio = 1.0 - ratio;
    }
    set_split_ratio(ratio);
}

void SplitZonePreview::begin_zone_pan(Zone zone, QPointF pos)
{
    // Keeps the pan from the start of the drag. Each move is measured from there, so rounding and
    // clamping do not add up, and returning to the start point restores the first pan.
    _pan_drag = PanDrag{zone, pos, zone_pan[zone]};
}

void SplitZonePreview::update_zone_pan(QPointF pos)
{
    if (!_pan_drag || !_last_render_size || !has_zone_image(_pan_drag->zone))
        return;
    const Zone zone = _pan_drag->zone;
    const QSize r = *_last_render_size;
    const ZoneBoxes boxes = compute_zone_boxes(r.width(), r.height(), split_ratio, direction);
    const QSize size = boxes.size(zone);
    const double zone_w = size.width(), zone_h = size.height();
    const QImage& img = zone_images.at(zone);
    const double scale =
        zone_image_scale(img.width(), img.height(), size.width(), size.height(), zone_zoom[zone]);
    const double scaled_w = img.width() * scale, scaled_h = img.height() * scale;

    double dx = pos.x() - _pan_drag->start.x();
    const double dy = pos.y() - _pan_drag->start.y();
    // The canvas is flipped after composition, so a move to the right on screen is a move to the
    // left in the unmirrored layout. The vertical direction is not affected.
    if (mirror)
        dx = -dx;
    // One preview pixel per pixel moved: an overflowing image slides its window the other way,
    // a smaller one moves within the free space, one that fits exactly stays centred.
    const auto follow = [](double pan0, double delta, double scaled, double zone_side) {
        // With 600 px of image in a 400 px zone, a 50 px move to the right takes the pan from 0.5
        // to 0.5 - 50 / 200 = 0.25. An image of 300 px in the same zone goes to 0.5 + 50 / 100 =
        // 1.0, its far edge. Equal sides would divide by zero, hence the fixed 0.5.
        if (scaled > zone_side)
            return pan0 - delta / (scaled - zone_side);
        if (zone_side > scaled)
            return pan0 + delta / (zone_side - scaled);
        return 0.5;
    };
    const ZonePan p0 = _pan_drag->pan_at_start;
    zone_pan[zone] = ZonePan{std::clamp(follow(p0.x, dx, scaled_w, zone_w), 0.0, 1.0),
                             std::clamp(follow(p0.y, dy, scaled_h, zone_h), 0.0, 1.0)};
    refresh();
}

}  // namespace vantorel
