// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Multi-design jobs on a roll: the width is the roll's, the length is what the job needs, and the
// shop pays by the metre. So where the sheet packer counts sheets, this one minimises the length
// of roll used: every copy goes onto the roll's usable width, pages are as long as their lowest
// copy needs (plus the margin below it), and a page never exceeds the longest page the printer or
// cutter takes; a longer job continues on the next page.
//
// The same copies, grid, spacing, margins and 90° turns as auto_arrange: each copy is a rectangle
// of its size plus the spacing, on a grid of SCALE units per centimetre, lying to the right of and
// below the copy. Unlike a sheet, the spacing of the rightmost and lowest copies needs no paper,
// so copies keep exactly margin_cm from every edge of the roll and of the page.
//
// Deterministic: the same designs in the same order always give the same arrangement. The effort
// is bounded by a count of work steps, never by a clock, so a busy machine gives the same layout.
#include "core/compose/layout.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace vantorel {

// ---- in grid units ----------------------------------------------------------------------------

// One rectangle as placed: its page (0, 1, 2 ... down the roll), its top-left corner on the
// page's usable area, its extent as placed (the added width and height, or the two swapped when
// it was turned) and the id it was added with.
struct RollRect
{
    int page = 0;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int id = 0;
};

struct RollPackResult
{
    std::vector<RollRect> packed;      // page by page, each page top to bottom, left to right
    std::vector<int> page_extents;     // per page: the lowest rectangle's bottom edge (max y + h)
    std::vector<int> unplaced_ids;     // too large for a page either way round; in added order
    std::int64_t length = 0;                   // sum of page_extents plus page_cost per page
};

// Every strategy runs to the end on shop jobs of a thousand copies of a few sizes in well under
// the 200 ms an interactive edit allows; larger jobs stop early and keep the best found so far.
constexpr std::int64_t ROLL_DEFAULT_WORK_BUDGET = 24'000'000;

class RollPacker
{
public:
    // width: the usable width of the roll; page_length: the most a page's rectangles may extend
    // down from its top; page_cost: what every page adds to the length beyond its rectangles
    // (its margins less the spacing below the lowest copy), so that fewer, fuller pages win.
    RollPacker(int width, int page_length, int page_cost = 0);

    // A rectangle of the caller's; ids need not be unique. A side of zero or less never fits.
    void add_rect(int width, int height, int id);

    // Upper bound on the work steps spent searching; one complete arrangement is always made.
    void set_work_budget(std::int64_t steps) { work_budget_ = steps; }

    // After the quick search, a deeper one that tries shorter and shorter pages, run over the
    // worker pool in pieces of fixed work, so the result is the same on any number of cores.
    // Kept only when it shortens the roll.
    void set_deep_search(bool deep) { deep_ = deep; }

    // While the deep search runs, a flag that, once set, stops it soon; its result then means
    // nothing and is thrown away by the caller.
    void set_cancel_flag(const std::atomic<bool>* cancel) { cancel_ = cancel; }

    // The most threads the deep search uses at once (0: the pool's); the layout is the same.
    void set_search_threads(int threads) { threads_ = threads; }

    // Packs everything added so far; runs once (a second call throws std::logic_error).
    RollPackResult pack();

private:
    struct Input { int w, h, id; };
    int width_, page_length_, page_cost_;
    std::vector<Input> rects_;
    std::int64_t work_budget_ = ROLL_DEFAULT_WORK_BUDGET;
    bool deep_ = false;
    const std::atomic<bool>* cancel_ = nullptr;
    int threads_ = 0;
    bool packed_ = false;
};

// ---- in centimetres, on the multi-design records ----------------------------------------------

struct RollLayout
{
    std::vector<Page> pages;                  // placements as on sheets, y from the page's top
    std::vector<double> page_lengths_cm;      // per page: lowest copy's bottom edge + margin
    double length_cm = 0.0;                   // the sum of the page lengths
    double lower_bound_cm = 0.0;              // no arrangement of these copies is shorter
    std::vector<UnplacedCopies> unplaced;     // designs too large for a page, per id, list order
};

// Arranges every copy of every design onto a roll roll_width_cm wide whose pages are at most
// max_page_length_cm long. The lower bound is the copies' area with spacing over the usable
// width, plus the margins of the fewest pages that area needs, less the spacing that needs no
// paper below each page's lowest copy. Copies that fit no page either way round are left out and
// listed in `unplaced`, never dropped silently.
RollLayout arrange_on_roll(const std::vector<Design>& items, double roll_width_cm,
                           double max_page_length_cm, double margin_cm = LAYOUT_MARGIN_CM,
                           double spacing_cm = LAYOUT_SPACING_CM);

// arrange_on_roll with the given search (see ArrangeSearch).
RollLayout arrange_on_roll(const std::vector<Design>& items, double roll_width_cm,
                           double max_page_length_cm, double margin_cm, double spacing_cm,
                           const ArrangeSearch& search);

// Whether one copy of the design fits a page of the roll either way round.
bool design_fits_roll(const Design& design, double roll_width_cm, double max_page_length_cm,
                      double margin_cm = LAYOUT_MARGIN_CM, double spacing_cm = LAYOUT_SPACING_CM);

// The pages as a lazy sequence for export_pdf / print_pages, each composed at the roll's width by
// its own length only when the writer asks for it; sources_to_srgb as for sheet_images.
SizedPageProducer roll_page_images(std::vector<Page> pages, double roll_width_cm,
                               std::vector<double> page_lengths_cm, int dpi = DPI,
                               bool draw_cut_guides = true,
                               std::optional<RenderingIntent> sources_to_srgb = std::nullopt);

}  // namespace vantorel
