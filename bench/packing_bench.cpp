// SPDX-License-Identifier: AGPL-3.0-or-later
// Packing quality over the fixed job set: sheets used by auto_arrange beside the area lower bound.
//
//   packing_bench [--jobs-json FILE] [--results-json FILE]
//
// --jobs-json writes the same jobs on the packer's integer grid (bins and rectangles with their
// spacing, as auto_arrange hands them over) so another packer can be run on exactly the same input;
// --results-json writes this packer's figures. A table goes to stdout.
#include "bench/packing_jobs.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

using namespace vantorel;

// Runs each job through auto_arrange and compares the sheets used with the fewest that the area
// alone would allow. The same integer sizes feed the bound, the utilisation and the exported jobs,
// so changing how they are derived changes all three.
int main(int argc, char** argv)
{
    std::string jobs_json, results_json;
    // Reads options in pairs. An unknown pair is skipped, as is a last option with no value, and a
    // repeated option keeps its last value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--jobs-json")
            jobs_json = argv[i + 1];
        else if (std::string(argv[i]) == "--results-json")
            results_json = argv[i + 1];
    }
    // The ordered variant keeps keys in the order they are inserted, so the files list fields as
    // written below.
    nlohmann::ordered_json jobs = nlohmann::ordered_json::array();
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    std::printf("%-40s %-3s %6s %6s %6s %7s %8s\n", "job", "sh", "copies", "sheets", "bound",
                "util%", "ms");
    std::int64_t total_sheets = 0, total_bound = 0;
    for (const PackingJob& job : packing_jobs()) {
        const auto [sw, sh] = sheet_size_cm(job.sheet);
        const std::vector<Design> designs = job_designs(job);
        const int bin_w = cm_to_units(sw - 2 * LAYOUT_MARGIN_CM);
        const int bin_h = cm_to_units(sh - 2 * LAYOUT_MARGIN_CM);
        nlohmann::ordered_json rects = nlohmann::ordered_json::array();
        std::int64_t rect_area = 0;
        int copies = 0;
        for (const Design& d : designs) {
            const int w = cm_to_units(d.width_cm + LAYOUT_SPACING_CM);
            const int h = cm_to_units(d.height_cm + LAYOUT_SPACING_CM);
            // Three numbers become a JSON array [w, h, copies], so a reader must rely on position.
            // The size already includes the spacing.
            rects.push_back({w, h, d.copies});
            // Widening the first factor makes the whole product 64-bit, so large runs do not
            // overflow int.
            rect_area += std::int64_t(w) * h * d.copies;
            copies += d.copies;
        }
        const std::int64_t bin_area = std::int64_t(bin_w) * bin_h;
        // Integer division rounded up: an area of 250 on bins of 100 gives (250 + 99) / 100 = 3.
        // Shapes may not fit together, so a good packing can still need more sheets.
        const std::int64_t bound = (rect_area + bin_area - 1) / bin_area;

        const auto t0 = std::chrono::steady_clock::now();
        const std::vector<Page> pages = auto_arrange(designs, sw, sh);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::int64_t placed = 0;
        for (const Page& p : pages)
            placed += std::int64_t(p.size());
        // A shortfall is only reported, on stderr, so the table on stdout stays intact and the
        // remaining jobs still run.
        if (placed != copies)
            std::fprintf(stderr, "%s: only %ld of %d copies placed\n", job.name, placed, copies);
        // Uses the area of all requested copies, not of those placed. An area of 250 on four bins
        // of 100 gives 62.5.
        const double util = 100.0 * double(rect_area) / double(bin_area * std::int64_t(pages.size()));
        std::printf("%-40s %-3s %6d %6zu %6ld %7.1f %8.1f\n", job.name, job.sheet, copies,
                    pages.size(), bound, util, ms);
        total_sheets += std::int64_t(pages.size());
        total_bound += bound;
        jobs.push_back({{"name", job.name}, {"sheet", job.sheet}, {"bin_w", bin_w},
                        {"bin_h", bin_h}, {"rects", rects}});
        results.push_back({{"name", job.name}, {"sheet", job.sheet}, {"copies", copies},
                           {"sheets", pages.size()}, {"bound", bound}, {"util", util},
                           {"ms", ms}});
    }
    std::printf("%-40s %-3s %6s %6ld %6ld\n", "total", "", "", total_sheets, total_bound);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // program goes on.
    if (!jobs_json.empty())
        std::ofstream(jobs_json) << jobs.dump(1) << "\n";
    if (!results_json.empty())
        std::ofstream(results_json) << results.dump(1) << "\n";
    return 0;
}
