#include "core/compose/layout.h"
#include "core/image/canvas.h"

#include "core/base/big_buffers.h"
#include "core/base/errors.h"
#include "core/image/image_io.h"
#include "core/image/raster.h"
#include "core/compose/packer.h"
#include "core/base/worker_pool.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace vantorel {

int cm_to_units(double length_cm)
{
    return int(round_half_even(length_cm * SCALE));
}

Placement placement_from_grid(const Design& design, int x, int y, int w, int h, double margin_cm,
                              double spacing_cm)
{
    const bool turned = std::abs(w - cm_to_units(design.width_cm + spacing_cm)) > 1;
    Placement p;
    p.id = design.id;
    p.image_path = design.image_path;
    p.mirror = design.mirror;
    p.rotation = (((design.rotation + (turned ? 90 : 0)) % 360) + 360) % 360;
    p.x_cm = double(x) / SCALE + margin_cm;
    p.y_cm = double(y) / SCALE + margin_cm;
    p.width_cm = double(w) / SCALE - spacing_cm;
    p.height_cm = double(h) / SCALE - spacing_cm;
    return p;
}

std::vector<Page> auto_arrange(const std::vector<Design>& items, double sheet_width_cm,
                               double sheet_height_cm, double margin_cm, double spacing_cm)
{
    RectPacker packer(true);
    // Rectangle ids run 0, 1, 2 ... over the copies in list order; design_of maps them back.
    std::vector<const Design*> design_of;
    for (const Design& design : items) {
        // Each copy carries its spacing on its right and bottom, so neighbours keep it between them.
        const int w = cm_to_units(design.width_cm + spacing_cm);
        const int h = cm_to_units(design.height_cm + spacing_cm);
        for (int c = 0; c < design.copies; ++c) {
            packer.add_rect(w, h, int(design_of.size()));
            design_of.push_back(&design);
        }
    }
    packer.add_bins(cm_to_units(sheet_width_cm - 2 * margin_cm),
                    cm_to_units(sheet_height_cm - 2 * margin_cm), MAX_SHEETS);
    const PackResult result = packer.pack();

    std::vector<Page> pages;
    std::map<int, std::size_t> page_of_bin;
    for (const PackedRect& r : result.packed) {
        Placement p = placement_from_grid(*design_of[std::size_t(r.id)], r.x, r.y, r.w, r.h,
                                          margin_cm, spacing_cm);
        auto [it, fresh] = page_of_bin.try_emplace(r.bin, 0);
        if (fresh) {
            it->second = pages.size();
            pages.emplace_back();
        }
        pages[it->second].push_back(std::move(p));
    }
    // The packer numbers bins in the order it fills them; pages follow the bin index.
    std::vector<Page> ordered;
    ordered.reserve(pages.size());
    for (const auto& [bin, index] : page_of_bin)
        ordered.push_back(std::move(pages[index]));
    return ordered;
}

std::vector<UnplacedCopies> unplaced_copies(const std::vector<Design>& items,
                                            const std::vector<Page>& pages)
{
    std::map<int, int> placed;
    for (const Page& page : pages)
        for (const Placement& p : page)
            ++placed[p.id];
    std::vector<UnplacedCopies> missing;
    for (const Design& d : items) {
        int& got = placed[d.id];
        const int wanted = std::max(0, d.copies);
        const int here = std::min(got, wanted);
        got -= here;
        if (wanted > here)
            missing.push_back({d.id, wanted - here});
    }
    return missing;
}

bool design_fits_sheet(const Design& design, double sheet_width_cm, double sheet_height_cm,
                       double margin_cm, double spacing_cm)
{
    const int bin_w = cm_to_units(sheet_width_cm - 2 * margin_cm);
    const int bin_h = cm_to_units(sheet_height_cm - 2 * margin_cm);
    const int w = cm_to_units(design.width_cm + spacing_cm);
    const int h = cm_to_units(design.height_cm + spacing_cm);
    if (w <= 0 || h <= 0)
        return false;
    return (w <= bin_w && h <= bin_h) || (h <= bin_w && w <= bin_h);
}

namespace {

// Images read and fitted at once by one compose_sheet call.
constexpr int COMPOSE_PREVIEW_WORKERS = 8;
constexpr int COMPOSE_PRINT_WORKERS = 4;

struct Box
{
    int x, y, w, h;
};

// One fitted copy: the same image, turn, pixel size and mirror always give the same pixels.
using TileKey = std::tuple<QString, int, int, int, bool>;

int normal_rotation(int rotation)
{
    return ((rotation % 360) + 360) % 360;
}

}  // namespace

QImage compose_sheet(const Page& placements, double sheet_width_cm, double sheet_height_cm,
                     int dpi, bool draw_cut_guides, QColor guide_color, int guide_width_px,
                     std::optional<int> selected_id)
{
    // Every sheet's buffers are made and dropped on the compose workers: keep them from piling
    // up in per-thread arenas over a long job or a long session of previews.
    return_large_buffers_to_system();
    share_worker_arenas();
    const int sheet_w_px = cm_to_px(sheet_width_cm, dpi);
    const int sheet_h_px = cm_to_px(sheet_height_cm, dpi);
    if (sheet_w_px <= 0 || sheet_h_px <= 0)
        throw VantorelError("sheet of " + QString::number(sheet_width_cm) + " x "
                            + QString::number(sheet_height_cm) + " cm at " + QString::number(dpi)
                            + " DPI has no pixels");
    QImage sheet(sheet_w_px, sheet_h_px, QImage::Format_RGB888);
    if (sheet.isNull())
        throw out_of_memory_error("a sheet", sheet_w_px, sheet_h_px, sheet_width_cm, sheet_height_cm, dpi);
    sheet.fill(Qt::white);

    std::vector<Box> boxes;
    boxes.reserve(placements.size());
    for (const Placement& p : placements)
        boxes.push_back({cm_to_px(p.x_cm, dpi), cm_to_px(p.y_cm, dpi), cm_to_px(p.width_cm, dpi),
                         cm_to_px(p.height_cm, dpi)});

    // A sheet often holds many copies of few designs. Each image is decoded once for this sheet,
    // every fitted copy it needs is made from it and the decoded image is released, so memory
    // holds the few sources being worked on and the sheet's own tiles. Nothing outlives the call.
    std::map<TileKey, QImage> tiles;
    std::vector<QString> paths;                  // in order of first appearance
    std::map<QString, QSize> largest_box;        // per path, in the source's own orientation
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const Placement& p = placements[i];
        if (boxes[i].w <= 0 || boxes[i].h <= 0)
            continue;
        QSize need(boxes[i].w, boxes[i].h);
        if (normal_rotation(p.rotation) % 180 == 90)
            need.transpose();
        auto [it, fresh] = largest_box.try_emplace(p.image_path, need);
        if (fresh)
            paths.push_back(p.image_path);
        else
            it->second = it->second.expandedTo(need);
    }
    // The images are independent of one another: a few are read and fitted side by side. Few,
    // because each holds its decoded source while it works (a 300 DPI sheet from large photos).
    std::vector<std::map<TileKey, QImage>> made(paths.size());
    auto make_tiles = [&](std::size_t k) {
        const QString& path = paths[k];
        const QSize need = largest_box.at(path);
        // A preview needs far fewer pixels than the file holds: let the decoder shrink first.
        const QImage source = dpi < DPI ? load_image_for_preview(path, need.width(), need.height())
                                        : load_image(path);
        std::map<int, QImage> turned;
        for (std::size_t i = 0; i < placements.size(); ++i) {
            const Placement& p = placements[i];
            const Box& b = boxes[i];
            if (p.image_path != path || b.w <= 0 || b.h <= 0)
                continue;
            const int rotation = normal_rotation(p.rotation);
            const TileKey key{path, rotation, b.w, b.h, p.mirror};
            if (made[k].count(key))
                continue;
            auto t = turned.find(rotation);
            if (t == turned.end())
                t = turned.emplace(rotation, apply_rotation(source, rotation)).first;
            // Crop to fill and mirror exactly as a single canvas is made; its pixel size is the
            // box's, both by the pixel rule from the same centimetres.
            const QImage fitted =
                prepare_canvas_from_image(t->second, p.width_cm, p.height_cm, p.mirror, dpi);
            made[k].emplace(key, to_rgb888(fitted));
        }
    };
    // The first unreadable image in page order is the one reported, however the work was split.
    run_tasks(paths.size(), make_tiles, dpi < DPI ? COMPOSE_PREVIEW_WORKERS : COMPOSE_PRINT_WORKERS);
    for (auto& m : made)
        tiles.merge(m);

    for (std::size_t i = 0; i < placements.size(); ++i) {
        const Placement& p = placements[i];
        const Box& b = boxes[i];
        if (b.w > 0 && b.h > 0)
            paste(sheet, tiles.at({p.image_path, normal_rotation(p.rotation), b.w, b.h, p.mirror}),
                  QPoint(b.x, b.y));
        const QRect box(b.x, b.y, b.w, b.h);
        if (selected_id && *selected_id == p.id)
            draw_outline(sheet, box, QColor(SELECTION_COLOR), SELECTION_WIDTH_PX);
        else if (draw_cut_guides)
            draw_outline(sheet, box, guide_color, guide_width_px);
    }
    return sheet;
}

ImageProducer sheet_images(std::vector<Page> pages, double sheet_width_cm, double sheet_height_cm,
                           int dpi, bool draw_cut_guides)
{
    auto all = std::make_shared<std::vector<Page>>(std::move(pages));
    auto next = std::make_shared<std::size_t>(0);
    return [=]() -> std::optional<QImage> {
        if (*next >= all->size())
            return std::nullopt;
        QImage sheet = compose_sheet((*all)[*next], sheet_width_cm, sheet_height_cm, dpi,
                                     draw_cut_guides);
        ++*next;
        return sheet;
    };
}

}  // namespace vantorel
