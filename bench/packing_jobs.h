// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The fixed set of shop jobs the packing benchmarks measure: everyday products on A4 and A3
// sheets, 50 to 500 copies, single-product runs and mixed orders.
#include "core/compose/layout.h"

#include <QString>

#include <vector>

using namespace vantorel;

// One product with its trimmed size and the number of copies ordered. It serves both as a
// catalogue entry, where copies is 0, and as a line of a job.
struct JobItem
{
    const char* product;
    double width_cm;
    double height_cm;
    int copies;
};

struct PackingJob
{
    // Not unique: "six products 500" exists for both a4 and a3, so results must be matched by name
    // and sheet together.
    const char* name;
    const char* sheet;   // "a4" or "a3"
    std::vector<JobItem> items;
};

// The catalogue entries carry 0 copies, so one used in a job without n() would order nothing.
inline const JobItem MUG{"mug", 20.0, 9.5, 0};
inline const JobItem MUG15{"mug15", 22.0, 10.5, 0};
inline const JobItem COASTER{"coaster", 9.0, 9.0, 0};
inline const JobItem PHOTO{"photo", 10.0, 15.0, 0};
inline const JobItem KEYCHAIN{"keychain", 5.0, 5.0, 0};
inline const JobItem PUZZLE_A5{"puzzle_a5", 14.8, 21.0, 0};
inline const JobItem PHONE{"phone", 8.0, 16.0, 0};
inline const JobItem PLATE{"plate", 20.0, 20.0, 0};
inline const JobItem TILE{"tile", 15.0, 15.0, 0};

// Takes the item by value, so the shared constant stays at 0: n(MUG, 100) gives a 20.0 x 9.5 mug
// with 100 copies while MUG is unchanged.
inline JobItem n(JobItem item, int copies)
{
    item.copies = copies;
    return item;
}

inline std::vector<PackingJob> packing_jobs()
{
    // The number in each name is the total of its copies, as in 80 + 100 + 80 + 150 + 50 + 40 =
    // 500. Nothing checks this, so change both together.
    return {
        {"mugs 100", "a4", {n(MUG, 100)}},
        {"mugs 300", "a3", {n(MUG, 300)}},
        {"coasters 200", "a4", {n(COASTER, 200)}},
        {"coasters 500", "a3", {n(COASTER, 500)}},
        {"photos 150", "a4", {n(PHOTO, 150)}},
        {"photos 300", "a3", {n(PHOTO, 300)}},
        {"keychains 500", "a4", {n(KEYCHAIN, 500)}},
        {"keychains 300", "a3", {n(KEYCHAIN, 300)}},
        {"A5 puzzles 50", "a4", {n(PUZZLE_A5, 50)}},
        {"A5 puzzles 120", "a3", {n(PUZZLE_A5, 120)}},
        {"mugs+coasters+keychains 300", "a4", {n(MUG, 100), n(COASTER, 100), n(KEYCHAIN, 100)}},
        {"mugs+coasters+keychains 300", "a3", {n(MUG, 100), n(COASTER, 100), n(KEYCHAIN, 100)}},
        {"photos+keychains 300", "a4", {n(PHOTO, 100), n(KEYCHAIN, 200)}},
        {"photos+coasters 160", "a3", {n(PHOTO, 80), n(COASTER, 80)}},
        {"mugs+photos+coasters+keychains 300", "a4",
         {n(MUG, 60), n(PHOTO, 60), n(COASTER, 60), n(KEYCHAIN, 120)}},
        {"mugs+photos+coasters+keychains 300", "a3",
         {n(MUG, 60), n(PHOTO, 60), n(COASTER, 60), n(KEYCHAIN, 120)}},
        {"puzzles+photos+keychains 200", "a4", {n(PUZZLE_A5, 40), n(PHOTO, 60), n(KEYCHAIN, 100)}},
        {"puzzles+mugs+coasters+keychains 300", "a3",
         {n(PUZZLE_A5, 30), n(MUG, 50), n(COASTER, 70), n(KEYCHAIN, 150)}},
        {"phones+coasters+keychains 300", "a4", {n(PHONE, 100), n(COASTER, 100), n(KEYCHAIN, 100)}},
        {"plates+coasters+keychains 350", "a4", {n(PLATE, 50), n(COASTER, 100), n(KEYCHAIN, 200)}},
        {"six products 500", "a4",
         {n(MUG, 80), n(COASTER, 100), n(PHOTO, 80), n(KEYCHAIN, 150), n(PHONE, 50),
          n(PUZZLE_A5, 40)}},
        {"six products 500", "a3",
         {n(MUG, 80), n(COASTER, 100), n(PHOTO, 80), n(KEYCHAIN, 150), n(PHONE, 50),
          n(PUZZLE_A5, 40)}},
        {"mugs15+tiles+keychains 250", "a3", {n(MUG15, 70), n(TILE, 80), n(KEYCHAIN, 100)}},
        {"small mixed order 50", "a4", {n(MUG, 10), n(PHOTO, 10), n(KEYCHAIN, 30)}},
    };
}

// Returns width, then height, upright. Any key other than "a3", a misspelt one included, gives A4.
inline std::pair<double, double> sheet_size_cm(const char* sheet)
{
    // Wrapping the key in a QString compares the text; comparing the raw pointers would not.
    return QString(sheet) == "a3" ? std::make_pair(29.7, 42.0) : std::make_pair(21.0, 29.7);
}

// Makes one Design per item and leaves the copies as a count, so 100 mugs are a single entry. Code
// that sums areas must multiply by copies.
inline std::vector<Design> job_designs(const PackingJob& job)
{
    std::vector<Design> designs;
    for (const JobItem& item : job.items) {
        Design d;
        // Read before the push, so the ids run 0, 1, 2 and match the positions in the returned
        // vector.
        d.id = int(designs.size());
        d.image_path = QString(item.product) + ".png";
        d.width_cm = item.width_cm;
        d.height_cm = item.height_cm;
        d.copies = item.copies;
        designs.push_back(d);
    }
    return designs;
}
