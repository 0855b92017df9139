// SPDX-License-Identifier: AGPL-3.0-or-later
// Roll packing over the fixed job set: the length of roll arrange_on_roll uses beside the area
// bound, and its time.
//
//   roll_bench [--jobs-json FILE] [--results-json FILE] [--repeats N]
//
// --jobs-json writes the same jobs on the packer's grid (roll width and longest page as the
// packer sees them, rectangles with their spacing, the length a page adds beyond its copies) so
// another packer can be run on exactly the same input; --results-json writes this packer's
// figures. Every arrangement is checked (inside the margins, apart by the spacing, every copy
// once, no page too long) before it counts. A table goes to stdout.
#include "bench/roll_jobs.h"
#include "core/compose/roll_packer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool sound(const RollJob& job, const RollLayout& layout, std::string& problem)
{
    const double m = LAYOUT_MARGIN_CM, s = LAYOUT_SPACING_CM, eps = 1e-6;
    int placed = 0, wanted = 0;
    for (const RollItem& item : job.items)
        wanted += item.copies;
    for (std::size_t k = 0; k < layout.pages.size(); ++k) {
        const Page& page = layout.pages[k];
        const double length = layout.page_lengths_cm[k];
        if (length > job.longest_page_cm + eps)
            return problem = "page " + std::to_string(k) + " too long", false;
        double lowest = 0;
        for (std::size_t i = 0; i < page.size(); ++i) {
            const Placement& p = page[i];
            ++placed;
            lowest = std::max(lowest, p.y_cm + p.height_cm);
            if (p.x_cm < m - eps || p.y_cm < m - eps || p.x_cm + p.width_cm > job.roll_width_cm - m + eps)
                return problem = "a copy outside the margins", false;
            for (std::size_t j = 0; j < i; ++j) {
                const Placement& q = page[j];
                if (!(p.x_cm + p.width_cm + s <= q.x_cm + eps || q.x_cm + q.width_cm + s <= p.x_cm + eps
                      || p.y_cm + p.height_cm + s <= q.y_cm + eps || q.y_cm + q.height_cm + s <= p.y_cm + eps))
                    return problem = "two copies closer than the spacing", false;
            }
        }
        if (std::abs(lowest + m - length) > eps)
            return problem = "a page length off its lowest copy", false;
    }
    if (placed != wanted)
        return problem = "copies missing", false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string jobs_json, results_json;
    int repeats = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--jobs-json")
            jobs_json = argv[i + 1];
        else if (a == "--results-json")
            results_json = argv[i + 1];
        else if (a == "--repeats")
            repeats = std::max(1, std::atoi(argv[i + 1]));
    }
    nlohmann::ordered_json jobs = nlohmann::ordered_json::array();
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    std::printf("%-36s %6s %6s %6s %9s %9s %7s %5s %8s\n", "job", "roll", "page", "copies",
                "length", "bound", "excess", "pages", "ms");
    int status = 0;
    for (const RollJob& job : roll_jobs()) {
        const std::vector<Design> designs = roll_job_designs(job);
        std::vector<double> ms;
        RollLayout layout;
        for (int r = 0; r < repeats; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            layout = arrange_on_roll(designs, job.roll_width_cm, job.longest_page_cm);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        std::sort(ms.begin(), ms.end());
        const double median_ms = ms[ms.size() / 2];
        std::string problem;
        if (!sound(job, layout, problem)) {
            std::fprintf(stderr, "%s on %g cm: %s\n", job.name, job.roll_width_cm, problem.c_str());
            status = 1;
        }
        int n = 0;
        nlohmann::ordered_json rects = nlohmann::ordered_json::array();
        for (const Design& d : designs) {
            rects.push_back({cm_to_units(d.width_cm + LAYOUT_SPACING_CM),
                             cm_to_units(d.height_cm + LAYOUT_SPACING_CM), d.copies});
            n += d.copies;
        }
        const double excess = 100.0 * (layout.length_cm - layout.lower_bound_cm) / layout.lower_bound_cm;
        std::printf("%-36s %6.1f %6.0f %6d %9.1f %9.1f %6.2f%% %5zu %8.1f\n", job.name,
                    job.roll_width_cm, job.longest_page_cm, n, layout.length_cm,
                    layout.lower_bound_cm, excess, layout.pages.size(), median_ms);
        if (std::getenv("ROLL_BENCH_PAGES")) {
            for (double length : layout.page_lengths_cm)
                std::printf(" %.1f", length);
            std::printf("\n");
        }
        // The grid as the roll packer sees it: the usable width and longest page each with one
        // spacing that needs no paper, and what a page adds beyond its lowest copy.
        const double m = LAYOUT_MARGIN_CM, s = LAYOUT_SPACING_CM;
        jobs.push_back({{"name", job.name},
                        {"roll_width_cm", job.roll_width_cm},
                        {"longest_page_cm", job.longest_page_cm},
                        {"width", int(std::floor((job.roll_width_cm - 2 * m + s) * SCALE + 1e-6))},
                        {"page_length", int(std::floor((job.longest_page_cm - 2 * m + s) * SCALE + 1e-6))},
                        {"page_cost", int(std::lround((2 * m - s) * SCALE))},
                        {"rects", rects}});
        results.push_back({{"name", job.name},
                           {"roll_width_cm", job.roll_width_cm},
                           {"longest_page_cm", job.longest_page_cm},
                           {"copies", n},
                           {"length_cm", layout.length_cm},
                           {"lower_bound_cm", layout.lower_bound_cm},
                           {"pages", layout.pages.size()},
                           {"page_lengths_cm", layout.page_lengths_cm},
                           {"ms", median_ms}});
    }
    if (!jobs_json.empty())
        std::ofstream(jobs_json) << jobs.dump(1) << "\n";
    if (!results_json.empty())
        std::ofstream(results_json) << results.dump(1) << "\n";
    return status;
}
