// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/compose/layout.h"
#include "core/image/canvas.h"

#include "core/base/big_buffers.h"
#include "core/base/memory_budget.h"
#include "core/base/errors.h"
#include "core/image/image_io.h"
#include "core/image/raster.h"
#include "core/compose/packer.h"
#include "core/base/worker_pool.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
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
    return auto_arrange(items, sheet_width_cm, sheet_height_cm, margin_cm, spacing_cm, {});
}

std::vector<Page> auto_arrange(const std::vector<Design>& items, double sheet_width_cm,
                               double sheet_height_cm, double margin_cm, double spacing_cm,
                               const ArrangeSearch& search)
{
    RectPacker packer(true);
    packer.set_deep_search(search.deep);
    packer.set_cancel_flag(search.cancel);
    packer.set_search_threads(search.threads);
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
// Fitted copies a whole job keeps between its sheets, in bytes. Each design is then read once
// per job, not once per sheet it appears on; copies beyond this are made again where needed.
// The benchmark's 30 designs need about this much; twice as much saved no measurable time.
constexpr std::size_t JOB_TILE_BYTES = std::size_t(64) << 20;

struct Box
{
    int x, y, w, h;
};

// One fitted copy: the same image, turn, pixel size and mirror always give the same pixels.
using TileKey = std::tuple<QString, int, int, int, bool>;
using Tiles = std::map<TileKey, QImage>;

int normal_rotation(int rotation)
{
    return ((rotation % 360) + 360) % 360;
}

Box box_of(const Placement& p, int dpi)
{
    return {cm_to_px(p.x_cm, dpi), cm_to_px(p.y_cm, dpi), cm_to_px(p.width_cm, dpi),
            cm_to_px(p.height_cm, dpi)};
}

// A tile to make: its key and the physical size it stands for (its pixel size at dpi).
struct TileOrder
{
    TileKey key;
    double width_cm = 0.0, height_cm = 0.0;
};

TileKey key_of(const Placement& p, const Box& b)
{
    return {p.image_path, normal_rotation(p.rotation), b.w, b.h, p.mirror};
}

std::size_t tile_bytes(const TileKey& key)
{
    return std::size_t(std::get<2>(key)) * std::size_t(std::get<3>(key)) * 3;
}

// Reads path once and makes every ordered tile from it. At print resolution the image is read
// whole; a preview lets the decoder shrink it first, to no less than `need`.
Tiles make_tiles(const QString& path, const std::vector<TileOrder>& orders, int dpi, QSize need,
                 std::optional<RenderingIntent> to_srgb)
{
    // Several designs decode side by side: their sources, and the turned copies made of them,
    // share one budget, so large ones wait for each other instead of adding up.
    std::set<int> turns;
    for (const TileOrder& o : orders) {
        if (std::get<1>(o.key) != 0)
            turns.insert(std::get<1>(o.key));
    }
    const std::int64_t decoded = decode_bytes(path, dpi < DPI ? need : QSize());
    const std::int64_t held = decoded * std::int64_t(1 + turns.size());
    if (!turns.empty() && held > DECODE_BUDGET_BYTES)
        check_decode_bytes(path, read_image_size(path), held);
    const MemoryReservation share(held);
    std::optional<QImage> converted;
    if (to_srgb && dpi >= DPI)
        converted = load_design_in_srgb(path, *to_srgb);
    const QImage source = converted ? *converted
                          : dpi < DPI ? load_image_for_preview(path, need.width(), need.height())
                                      : load_image(path);
    std::map<int, QImage> turned;
    Tiles made;
    for (const TileOrder& o : orders) {
        if (made.count(o.key))
            continue;
        const int w_px = std::get<2>(o.key), h_px = std::get<3>(o.key);
        // Short of memory, a turn or a conversion gives an empty image and the resampler throws:
        // either way the copy is told with its size and its file.
        const auto short_of_memory = [&] {
            return out_of_memory_error("a copy of a design", w_px, h_px, o.width_cm, o.height_cm, dpi, path);
        };
        try {
            const int rotation = std::get<1>(o.key);
            auto t = turned.find(rotation);
            if (t == turned.end())
                t = turned.emplace(rotation, apply_rotation(source, rotation)).first;
            if (t->second.isNull())
                throw short_of_memory();
            // Crop to fill and mirror exactly as a single canvas is made; its pixel size is the
            // box's, both by the pixel rule from the same centimetres.
            const QImage fitted = prepare_canvas_from_image(t->second, o.width_cm, o.height_cm,
                                                            std::get<4>(o.key), dpi);
            QImage tile = to_rgb888(fitted);
            if (tile.isNull())
                throw short_of_memory();
            made.emplace(o.key, std::move(tile));
        } catch (const std::bad_alloc&) {
            throw short_of_memory();
        } catch (const VantorelError& e) {
            // The fitting knows no file; here it is known.
            if (e.kind() == ErrorKind::OutOfMemory && e.path().isEmpty())
                throw short_of_memory();
            throw;
        }
    }
    return made;
}

// Makes the ordered tiles, each image read once and a few images side by side. Few, because each
// holds its decoded source while it works (a 300 DPI sheet from large photos). The first
// unreadable image in order is the one reported, however the work was split.
Tiles make_tiles_of_images(const std::vector<QString>& paths,
                           const std::map<QString, std::vector<TileOrder>>& orders,
                           const std::map<QString, QSize>& need, int dpi,
                           std::optional<RenderingIntent> to_srgb = std::nullopt)
{
    std::vector<Tiles> made(paths.size());
    run_tasks(paths.size(), [&](std::size_t k) {
        made[k] = make_tiles(paths[k], orders.at(paths[k]), dpi, need.at(paths[k]), to_srgb);
    }, dpi < DPI ? COMPOSE_PREVIEW_WORKERS : COMPOSE_PRINT_WORKERS);
    Tiles all;
    for (Tiles& m : made)
        all.merge(m);
    return all;
}

QImage white_sheet(double sheet_width_cm, double sheet_height_cm, int dpi)
{
    // Every sheet's buffers are made and dropped on the compose workers: keep them from piling
    // up in per-thread arenas over a long job or a long session of previews.
    return_large_buffers_to_system();
    share_worker_arenas();
    const int sheet_w_px = cm_to_px(sheet_width_cm, dpi);
    const int sheet_h_px = cm_to_px(sheet_height_cm, dpi);
    if (sheet_w_px <= 0 || sheet_h_px <= 0)
        throw VantorelError(ErrorKind::SizeTooSmall, QString(),
                            "sheet of " + QString::number(sheet_width_cm) + " x "
                                + QString::number(sheet_height_cm) + " cm at " + QString::number(dpi)
                                + " DPI has no pixels");
    QImage sheet = new_big_image(sheet_w_px, sheet_h_px, QImage::Format_RGB888);
    if (sheet.isNull())
        throw out_of_memory_error("a sheet", sheet_w_px, sheet_h_px, sheet_width_cm,
                                  sheet_height_cm, dpi);
    sheet.fill(Qt::white);
    return sheet;
}

// Pastes every copy's tile onto the sheet and draws the outlines.
void draw_copies(QImage& sheet, const Page& placements, const Tiles& tiles, int dpi,
                 bool draw_cut_guides, QColor guide_color, int guide_width_px,
                 std::optional<int> selected_id)
{
    for (const Placement& p : placements) {
        const Box b = box_of(p, dpi);
        if (b.w > 0 && b.h > 0)
            paste(sheet, tiles.at(key_of(p, b)), QPoint(b.x, b.y));
        const QRect box(b.x, b.y, b.w, b.h);
        if (selected_id && *selected_id == p.id)
            draw_outline(sheet, box, QColor(SELECTION_COLOR), SELECTION_WIDTH_PX);
        else if (draw_cut_guides)
            draw_outline(sheet, box, guide_color, guide_width_px);
    }
}

// The tiles the copies of one sheet need, by image in order of first appearance, with the
// largest box each image fills (in its own orientation) for a preview's decoder.
struct SheetNeeds
{
    std::vector<QString> paths;
    std::map<QString, std::vector<TileOrder>> orders;
    std::map<QString, QSize> largest_box;
};

SheetNeeds needs_of(const Page& placements, int dpi)
{
    SheetNeeds n;
    for (const Placement& p : placements) {
        const Box b = box_of(p, dpi);
        if (b.w <= 0 || b.h <= 0)
            continue;
        QSize need(b.w, b.h);
        if (normal_rotation(p.rotation) % 180 == 90)
            need.transpose();
        auto [it, fresh] = n.largest_box.try_emplace(p.image_path, need);
        if (fresh)
            n.paths.push_back(p.image_path);
        else
            it->second = it->second.expandedTo(need);
        n.orders[p.image_path].push_back({key_of(p, b), p.width_cm, p.height_cm});
    }
    return n;
}

// The fitted copies of a whole job at print resolution, kept between sheets within
// JOB_TILE_BYTES. When a sheet needs an image none of whose tiles are at hand, the image is read
// once and every tile the job still needs of it is made, soonest needed first, as far as the
// budget allows; each is dropped after the last sheet that uses it. Sheets are asked for in
// order, one at a time.
class JobTiles
{
public:
    JobTiles(const std::vector<Page>& pages, int dpi, std::optional<RenderingIntent> to_srgb)
        : dpi_(dpi), to_srgb_(to_srgb)
    {
        for (std::size_t s = 0; s < pages.size(); ++s)
            for (const Placement& p : pages[s]) {
                const Box b = box_of(p, dpi);
                if (b.w <= 0 || b.h <= 0)
                    continue;
                const TileKey key = key_of(p, b);
                auto [it, fresh] = uses_.try_emplace(key);
                if (fresh)
                    it->second.order = {key, p.width_cm, p.height_cm};
                if (it->second.sheets.empty() || it->second.sheets.back() != s)
                    it->second.sheets.push_back(s);
            }
    }

    // The tiles of sheet s (which follows the sheet asked for before).
    Tiles tiles_for(std::size_t s, const Page& placements)
    {
        const SheetNeeds needs = needs_of(placements, dpi_);
        // Images with a tile on this sheet that is not at hand, in order of first appearance.
        std::vector<QString> paths;
        std::map<QString, std::vector<TileOrder>> orders;
        for (const QString& path : needs.paths) {
            for (const TileOrder& o : needs.orders.at(path))
                if (!kept_.count(o.key))
                    orders[path].push_back(o);
            if (orders.count(path))
                paths.push_back(path);
        }
        // What else of those images the job will need, soonest first, within the budget.
        std::vector<std::pair<std::size_t, TileOrder>> later;
        for (const auto& [key, use] : uses_)
            if (!kept_.count(key) && orders.count(std::get<0>(key)))
                if (const std::size_t next = next_use(use, s); next > s && next != NEVER)
                    later.push_back({next, use.order});
        std::stable_sort(later.begin(), later.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::size_t planned = kept_bytes_;
        for (const auto& [path, list] : orders)
            for (const TileOrder& o : list)
                if (next_use(uses_.at(o.key), s + 1) != NEVER)
                    planned += tile_bytes(o.key);
        for (const auto& [next, o] : later) {
            if (planned + tile_bytes(o.key) > JOB_TILE_BYTES)
                continue;
            planned += tile_bytes(o.key);
            orders[std::get<0>(o.key)].push_back(o);
        }

        Tiles made = make_tiles_of_images(paths, orders, needs.largest_box, dpi_, to_srgb_);
        Tiles sheet_tiles;
        for (const auto& [path, list] : needs.orders)
            for (const TileOrder& o : list) {
                if (auto k = kept_.find(o.key); k != kept_.end())
                    sheet_tiles.emplace(o.key, k->second);
                else
                    sheet_tiles.emplace(o.key, made.at(o.key));
            }
        // Kept: what a later sheet uses, as far as the budget goes; the rest is this sheet's only.
        for (auto& [key, tile] : made)
            if (next_use(uses_.at(key), s + 1) != NEVER && kept_bytes_ + tile_bytes(key) <= JOB_TILE_BYTES) {
                kept_bytes_ += tile_bytes(key);
                kept_.emplace(key, std::move(tile));
            }
        // Tiles no later sheet uses go now.
        for (auto it = kept_.begin(); it != kept_.end();) {
            if (next_use(uses_.at(it->first), s + 1) == NEVER) {
                kept_bytes_ -= tile_bytes(it->first);
                it = kept_.erase(it);
            } else {
                ++it;
            }
        }
        return sheet_tiles;
    }

private:
    static constexpr std::size_t NEVER = std::size_t(-1);
    struct Use
    {
        TileOrder order;
        std::vector<std::size_t> sheets;   // ascending
    };

    // The first sheet at or after `from` that uses the tile.
    static std::size_t next_use(const Use& use, std::size_t from)
    {
        const auto it = std::lower_bound(use.sheets.begin(), use.sheets.end(), from);
        return it == use.sheets.end() ? NEVER : *it;
    }

    int dpi_;
    std::optional<RenderingIntent> to_srgb_;
    std::map<TileKey, Use> uses_;
    Tiles kept_;
    std::size_t kept_bytes_ = 0;
};

}  // namespace

QRect placement_box_px(const Placement& placement, int dpi)
{
    const Box b = box_of(placement, dpi);
    return QRect(b.x, b.y, b.w, b.h);
}

QImage compose_sheet(const Page& placements, double sheet_width_cm, double sheet_height_cm,
                     int dpi, bool draw_cut_guides, QColor guide_color, int guide_width_px,
                     std::optional<int> selected_id)
{
    QImage sheet = white_sheet(sheet_width_cm, sheet_height_cm, dpi);
    // A sheet often holds many copies of few designs. Each image is decoded once for this sheet,
    // every fitted copy it needs is made from it and the decoded image is released, so memory
    // holds the few sources being worked on and the sheet's own tiles. Nothing outlives the call.
    const SheetNeeds needs = needs_of(placements, dpi);
    const Tiles tiles = make_tiles_of_images(needs.paths, needs.orders, needs.largest_box, dpi);
    draw_copies(sheet, placements, tiles, dpi, draw_cut_guides, guide_color, guide_width_px,
                selected_id);
    return sheet;
}

class JobSheets::Tiles : public JobTiles
{
    using JobTiles::JobTiles;
};

JobSheets::JobSheets(std::vector<Page> pages, int dpi, bool draw_cut_guides,
                     std::optional<RenderingIntent> sources_to_srgb)
    : pages_(std::move(pages)), dpi_(dpi), guides_(draw_cut_guides)
{
    // A preview's tiles depend on how far the decoder shrank the image for the sheet's largest
    // copy, so there every sheet is made on its own, exactly as compose_sheet makes it.
    if (dpi >= DPI)
        tiles_ = std::make_unique<Tiles>(pages_, dpi, sources_to_srgb);
}

JobSheets::~JobSheets() = default;

QImage JobSheets::sheet(std::size_t s, double sheet_width_cm, double sheet_height_cm)
{
    const Page& page = pages_.at(s);
    if (!tiles_)
        return compose_sheet(page, sheet_width_cm, sheet_height_cm, dpi_, guides_);
    QImage sheet = white_sheet(sheet_width_cm, sheet_height_cm, dpi_);
    draw_copies(sheet, page, tiles_->tiles_for(s, page), dpi_, guides_, QColor(0, 0, 0), 2,
                std::nullopt);
    return sheet;
}

ImageProducer sheet_images(std::vector<Page> pages, double sheet_width_cm, double sheet_height_cm,
                           int dpi, bool draw_cut_guides, std::optional<RenderingIntent> sources_to_srgb)
{
    auto job = std::make_shared<JobSheets>(std::move(pages), dpi, draw_cut_guides, sources_to_srgb);
    auto next = std::make_shared<std::size_t>(0);
    return [=]() -> std::optional<QImage> {
        if (*next >= job->count())
            return std::nullopt;
        QImage sheet = job->sheet(*next, sheet_width_cm, sheet_height_cm);
        ++*next;
        return sheet;
    };
}

}  // namespace vantorel
