// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Multi-design sheets: many designs, each with its own physical size and number of copies,
// arranged onto as few print sheets as possible, and any one sheet drawn as an image.
//
// Stateless free functions over plain records. The arrangement works on an integer grid of
// SCALE units per centimetre so that the packing arithmetic is exact.
#include "core/base/units.h"
#include "core/output/printing.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace vantorel {

constexpr int SCALE = 100;                       // grid units per centimetre (one unit is 0.1 mm)
constexpr int MAX_SHEETS = 200;                  // an arrangement never holds more sheets
constexpr double LAYOUT_MARGIN_CM = 0.3;         // free paper on every side of a sheet
constexpr double LAYOUT_SPACING_CM = 0.2;        // free paper between neighbouring copies
constexpr QRgb SELECTION_COLOR = qRgb(255, 95, 56);  // the accent colour #ff5f38
constexpr int SELECTION_WIDTH_PX = 5;

// One design of the list: an image in an effective physical size (already turned to match the
// image where its product allows), with a number of copies.
struct Design
{
    int id = 0;                 // unique within the list; every copy carries it
    QString image_path;
    QString preset_key;         // the product chosen for it; carried for the window
    double width_cm = 0.0;      // effective size of one copy
    double height_cm = 0.0;
    int copies = 1;
    bool mirror = true;         // mirrored left to right on the sheet
    int rotation = 0;           // manual clockwise turn of the content: 0, 90, 180 or 270
};

// One copy of one design on one sheet.
struct Placement
{
    int id = 0;                 // the design's id
    QString image_path;
    bool mirror = true;
    int rotation = 0;           // turn applied to the content before fitting, clockwise, 0..270
    double x_cm = 0.0;          // left edge from the sheet's left edge, margin included
    double y_cm = 0.0;          // top edge from the sheet's top edge, margin included
    double width_cm = 0.0;      // as placed (the design's height when the copy was turned)
    double height_cm = 0.0;
};

using Page = std::vector<Placement>;

// Rounds a centimetre value onto the grid: times SCALE, halves to even. (10.0 + 0.2) * 100 is
// just under 1020 in floating point and still gives 1020.
int cm_to_units(double length_cm);

// The placement of a copy of `design` that a packer put at (x, y) as w x h grid units (its
// spacing included), on a sheet or page whose usable area starts margin_cm from its edges. A
// design whose sides differ by a unit or less looks the same either way round: its content is
// never turned, whichever way the packer put it.
Placement placement_from_grid(const Design& design, int x, int y, int w, int h, double margin_cm,
                              double spacing_cm);

// Arranges every copy of every design onto sheets of sheet_width_cm x sheet_height_cm, keeping
// margin_cm free on every side and spacing_cm between copies (the spacing lies to the right of
// and below each copy). Pages come in sheet order and none is empty. Copies too large for the
// sheet either way round, or beyond what MAX_SHEETS hold, are left out; see unplaced_copies.
std::vector<Page> auto_arrange(const std::vector<Design>& items, double sheet_width_cm,
                               double sheet_height_cm, double margin_cm = LAYOUT_MARGIN_CM,
                               double spacing_cm = LAYOUT_SPACING_CM);

// How far the packer searches. The quick search is what an edit shows at once; the deep one
// follows it and keeps its own arrangement only when that saves a sheet (or roll length), so it
// is never worse. Its result is the same on any number of threads and any machine.
struct ArrangeSearch
{
    bool deep = false;
    const std::atomic<bool>* cancel = nullptr;   // set during the deep search: stop soon
    int threads = 0;                             // at most this many at once; 0: all there are
};

// auto_arrange with the given search.
std::vector<Page> auto_arrange(const std::vector<Design>& items, double sheet_width_cm,
                               double sheet_height_cm, double margin_cm, double spacing_cm,
                               const ArrangeSearch& search);

// Copies that auto_arrange with the same arguments cannot place, per design id, in list order
// (empty when everything fits). For callers that must not lose copies silently.
struct UnplacedCopies
{
    int id = 0;
    int copies = 0;
};
std::vector<UnplacedCopies> unplaced_copies(const std::vector<Design>& items,
                                            const std::vector<Page>& pages);

// Whether one copy of the design, with its spacing, fits the sheet's usable area either way round.
bool design_fits_sheet(const Design& design, double sheet_width_cm, double sheet_height_cm,
                       double margin_cm = LAYOUT_MARGIN_CM, double spacing_cm = LAYOUT_SPACING_CM);

// The pixels a copy takes on a sheet composed at dpi: where compose_sheet pastes its image and
// draws its outline. A window marking a copy on the sheet draws on this box, so the mark and the
// printed copy never part by a pixel.
QRect placement_box_px(const Placement& placement, int dpi);

// Draws one page as an 8-bit RGB image of the whole sheet at dpi, white where nothing is placed.
// Each copy is turned, cropped to fill its box and mirrored as its placement says, then pasted
// opaquely (alpha ignored, colours copied as stored). With draw_cut_guides every copy gets an
// outline of guide_width_px in guide_color; copies of selected_id get the 5 px selection outline
// instead, even without guides. Outlines grow inward from the copy's box. Line widths are pixels
// of the result whatever the dpi. Throws ImageError for an image that cannot be read.
QImage compose_sheet(const Page& placements, double sheet_width_cm, double sheet_height_cm,
                     int dpi = DPI, bool draw_cut_guides = true, QColor guide_color = QColor(0, 0, 0),
                     int guide_width_px = 2, std::optional<int> selected_id = std::nullopt);

// The pages as a lazy sequence for the writers (through pages_of_size): each sheet is composed
// only when the writer asks for the next one, so a long job holds the sheets in flight, not the
// job. At print resolution each design is read once per job rather than once per sheet: its
// fitted copies are kept for the sheets after (up to a bound on their memory, beyond which they
// are made again where needed). The sheets are those compose_sheet makes. No selection outline
// reaches the output. With sources_to_srgb (the output is colour-managed with that intent), at
// print resolution each design that carries a profile is brought from it to sRGB as it loads
// (load_design_in_srgb), so designs from different cameras share the sheet's colour space
// before it goes to the printer's profile.
ImageProducer sheet_images(std::vector<Page> pages, double sheet_width_cm, double sheet_height_cm,
                           int dpi = DPI, bool draw_cut_guides = true,
                           std::optional<RenderingIntent> sources_to_srgb = std::nullopt);

// The sheets of one job composed in order as sheet_images composes them, each in a size of its
// own (pages cut from a roll): sheet(s, ...) is asked for s = 0, 1, 2, ... in turn.
class JobSheets
{
public:
    JobSheets(std::vector<Page> pages, int dpi, bool draw_cut_guides,
              std::optional<RenderingIntent> sources_to_srgb = std::nullopt);
    ~JobSheets();
    JobSheets(const JobSheets&) = delete;
    JobSheets& operator=(const JobSheets&) = delete;

    std::size_t count() const { return pages_.size(); }
    QImage sheet(std::size_t s, double sheet_width_cm, double sheet_height_cm);

private:
    class Tiles;
    std::vector<Page> pages_;
    int dpi_;
    bool guides_;
    std::unique_ptr<Tiles> tiles_;   // at print resolution only
};

}  // namespace vantorel
