// SPDX-License-Identifier: AGPL-3.0-or-later
// The packers on the generated instances of the packing literature (bench/classic_instances.h):
// bins used on the ten bin-packing classes and strip length on the perfect packings, beside the
// lower bounds, instance by instance.
//
//   classic_bench [--jobs-json FILE] [--results-json FILE] [--search quick|deep] [--only bins|strips]
//
// --search quick is the arrangement the multi-design window shows at once after an edit; deep
// adds the search the command line runs to its end. --jobs-json writes the instances so another
// packer can run on exactly the same input; --results-json this packer's figures. Every
// arrangement is checked (inside its bin or strip, no overlaps, every item once) before it counts.
#include "bench/classic_instances.h"
#include "core/compose/packer.h"
#include "core/compose/roll_packer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace vantorel;
using json = nlohmann::ordered_json;

namespace {

// Runs the bin packer and then the strip packer over the generated instances and re-checks their
// placements from the returned coordinates alone. Placements from both are copied into one plain
// box form, so a single overlap test serves bins and strips. Each loop adds to two JSON trees, one
// holding the inputs and one the measured figures. The closing summary is computed from the
// figures tree, so it must come after both loops.
struct Box { int x, y, w, h; };

// Tests each pair once, which is quick enough for at most a few hundred boxes. The comparisons are
// strict, so boxes that only share an edge count as disjoint: with x 0, w 10 beside x 10, the test
// 10 < 0 + 10 fails and the pair passes.
bool disjoint(const std::vector<Box>& boxes)
{
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const Box& a = boxes[i];
            const Box& b = boxes[j];
            if (a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
                return false;
        }
    return true;
}

// A placed item may come back turned by 90°, so 30 x 20 matches an item of 20 x 30.
bool same_size(const classic::Item& it, int w, int h)
{
    return (it.w == w && it.h == h) || (it.w == h && it.h == w);
}

// The steady clock never goes backwards, so a change of the system time during a run cannot
// distort a figure.
double ms_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv)
{
    std::string jobs_json, results_json, search = "quick", only;
    // Arguments are read as name and value pairs; an unknown name is skipped together with its
    // value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--jobs-json")
            jobs_json = argv[i + 1];
        else if (a == "--results-json")
            results_json = argv[i + 1];
        else if (a == "--search")
            search = argv[i + 1];
        else if (a == "--only")
            only = argv[i + 1];
    }
    const bool deep = search == "deep";
    int status = 0;
    json jobs, results;
    // Both arrays are created up front, so a family left out by --only still appears in the files
    // as an empty array.
    jobs["bins"] = json::array();
    jobs["strips"] = json::array();
    results["search"] = search;
    results["bins"] = json::array();
    results["strips"] = json::array();

    for (const classic::BinInstance& inst : classic::bin_instances()) {
        if (only == "strips")
            break;
        RectPacker packer(true);
        json items = json::array();
        for (std::size_t i = 0; i < inst.items.size(); ++i) {
            // The id is the item's index, which lets the check below look up the original size and
            // count placements.
            packer.add_rect(inst.items[i].w, inst.items[i].h, int(i));
            items.push_back({inst.items[i].w, inst.items[i].h});
        }
        // One bin per item is always enough, because no generated item is larger than its bin. An
        // unplaced item is therefore a failure, not a shortage of bins.
        packer.add_bins(inst.bin_w, inst.bin_h, int(inst.items.size()));
        if (deep)
            packer.set_deep_search(true);
        // Only pack() is timed; adding the items and bins is left out.
        const auto t0 = std::chrono::steady_clock::now();
        const PackResult r = packer.pack();
        const double ms = ms_since(t0);
        std::vector<std::vector<Box>> bins(std::size_t(r.bins_used));
        std::vector<int> seen(inst.items.size(), 0);
        bool ok = r.unplaced_ids.empty();
        for (const PackedRect& p : r.packed) {
            // The order matters: the && chain stops at the first failure, so the bin number has
            // been range-checked before it is used as an index below. The count in seen rejects an
            // item placed twice.
            ok = ok && p.bin >= 0 && p.bin < r.bins_used && p.x >= 0 && p.y >= 0
                 && p.x + p.w <= inst.bin_w && p.y + p.h <= inst.bin_h
                 && same_size(inst.items[std::size_t(p.id)], p.w, p.h)
                 && ++seen[std::size_t(p.id)] == 1;
            if (ok)
                bins[std::size_t(p.bin)].push_back({p.x, p.y, p.w, p.h});
        }
        // A bin counted as used but holding nothing also fails, since it would inflate the bin
        // count.
        for (const std::vector<Box>& b : bins)
            ok = ok && !b.empty() && disjoint(b);
        if (!ok) {
            std::fprintf(stderr, "class %d n %d #%d: unsound arrangement\n", inst.cls, inst.n,
                         inst.index);
            // The run goes on after a failure, so one pass names every unsound instance and still
            // ends with a non-zero exit status.
            status = 1;
        }
        jobs["bins"].push_back({{"class", inst.cls}, {"n", inst.n}, {"index", inst.index},
                                {"bin_w", inst.bin_w}, {"bin_h", inst.bin_h}, {"items", items}});
        results["bins"].push_back({{"class", inst.cls}, {"n", inst.n}, {"index", inst.index},
                                   {"bin_w", inst.bin_w}, {"bin_h", inst.bin_h},
                                   {"bins", r.bins_used},
                                   {"area_bound", classic::bin_area_bound(inst)},
                                   {"half_bound", classic::bin_half_bound(inst)},
                                   {"ms", ms}});
    }

    for (const classic::StripInstance& inst : classic::strip_instances()) {
        if (only == "bins")
            break;
        // One page long enough for any arrangement: the strip is never cut.
        int tall = 0;
        // Stacking all items in one column, each standing on its longer side, needs exactly this
        // height: 20 x 5 and 4 x 10 give 20 + 10 = 30.
        for (const classic::Item& it : inst.items)
            tall += std::max(it.w, it.h);
        RollPacker packer(inst.width, tall, 0);
        json items = json::array();
        for (std::size_t i = 0; i < inst.items.size(); ++i) {
            packer.add_rect(inst.items[i].w, inst.items[i].h, int(i));
            items.push_back({inst.items[i].w, inst.items[i].h});
        }
        if (deep)
            packer.set_deep_search(true);
        const auto t0 = std::chrono::steady_clock::now();
        const RollPackResult r = packer.pack();
        const double ms = ms_since(t0);
        std::vector<Box> boxes;
        std::vector<int> seen(inst.items.size(), 0);
        bool ok = r.unplaced_ids.empty() && r.page_extents.size() == 1;
        int length = 0;
        for (const RollRect& p : r.packed) {
            ok = ok && p.page == 0 && p.x >= 0 && p.y >= 0 && p.x + p.w <= inst.width
                 && same_size(inst.items[std::size_t(p.id)], p.w, p.h)
                 && ++seen[std::size_t(p.id)] == 1;
            boxes.push_back({p.x, p.y, p.w, p.h});
            // The strip length is the lowest bottom edge reached by any item.
            length = std::max(length, p.y + p.h);
        }
        // With duplicates already rejected through seen, an equal count means that no item is
        // missing.
        ok = ok && boxes.size() == inst.items.size() && disjoint(boxes);
        if (!ok) {
            std::fprintf(stderr, "%s: unsound arrangement\n", inst.name.c_str());
            status = 1;
        }
        jobs["strips"].push_back({{"name", inst.name}, {"width", inst.width},
                                  {"optimum", inst.optimum}, {"items", items}});
        results["strips"].push_back({{"name", inst.name}, {"pieces", inst.items.size()},
                                     {"width", inst.width}, {"optimum", inst.optimum},
                                     {"guillotine", inst.guillotine}, {"length", length},
                                     {"area_bound", classic::strip_area_bound(inst)},
                                     {"half_bound", classic::strip_half_bound(inst)},
                                     {"ms", ms}});
    }

    // A short summary on stdout; the run script makes the tables.
    std::int64_t used = 0, bound = 0, length = 0, optimum = 0;
    int optimal = 0;
    for (const json& b : results["bins"]) {
        used += b["bins"].get<int>();
        // Both values are lower bounds, so the larger is the tighter one: an area bound of 5 and a
        // half bound of 7 count as 7.
        bound += std::max(b["area_bound"].get<int>(), b["half_bound"].get<int>());
    }
    for (const json& s : results["strips"]) {
        length += s["length"].get<int>();
        optimum += s["optimum"].get<int>();
        optimal += s["length"] == s["optimum"];
    }
    // A skipped family leaves both sums at zero; a divisor of 1 then makes its gap print as 0 %
    // instead of dividing by zero.
    if (bound == 0)
        bound = 1;
    if (optimum == 0)
        optimum = 1;
    // The percentages compare totals, not averages of each instance's gap: 105 bins over a bound
    // of 100 print as +5.00 %. The bin gap is measured against a lower bound, so it can overstate
    // the distance to the true optimum.
    std::printf("search %s: bins %ld over bound %ld (%+.2f %%); strips %ld over optimum %ld "
                "(%+.2f %%), optimal %d of %zu\n",
                search.c_str(), long(used), long(bound), 100.0 * double(used - bound) / double(bound),
                long(length), long(optimum), 100.0 * double(length - optimum) / double(optimum),
                optimal, results["strips"].size());
    // The temporary stream is flushed and closed at the end of the statement.
    if (!jobs_json.empty())
        std::ofstream(jobs_json) << jobs.dump() << "\n";
    if (!results_json.empty())
        std::ofstream(results_json) << results.dump(1) << "\n";
    return status;
}
