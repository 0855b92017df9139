// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The fixed set of roll jobs the roll benchmark measures: everyday products on rolls of 30.5,
// 61 and 111.8 cm, 50 to 1000 copies, single-product runs and mixed orders, each with the
// longest page its printer or cutter takes.
#include "core/compose/layout.h"

#include <vector>

using namespace vantorel;

// Width and height are those of one copy in centimetres, without spacing. The lists below fill
// this struct by position, so its fields must keep their order.
struct RollItem
{
    const char* product;
    double width_cm;
    double height_cm;
    int copies;
};

// One order on one roll. The longest page is a limit on the length of each page, not on the whole
// arrangement.
struct RollJob
{
    const char* name;
    double roll_width_cm;
    double longest_page_cm;
    std::vector<RollItem> items;
};

// The products carry 0 copies and are only templates: copies() supplies the count, and one put
// into a job without it would ask for no prints at all.
inline const RollItem ROLL_MUG{"mug wrap", 20.0, 9.5, 0};
inline const RollItem ROLL_MUG15{"mug wrap 15oz", 22.0, 10.5, 0};
inline const RollItem ROLL_SHIRT{"A4 T-shirt print", 21.0, 29.7, 0};
inline const RollItem ROLL_SHIRT_A3{"A3 T-shirt print", 29.7, 42.0, 0};
inline const RollItem ROLL_COASTER{"coaster", 9.0, 9.0, 0};
inline const RollItem ROLL_KEYCHAIN{"keychain", 5.0, 5.0, 0};
inline const RollItem ROLL_PHOTO{"photo", 10.0, 15.0, 0};
inline const RollItem ROLL_PHONE{"phone case", 8.0, 16.0, 0};

// Takes the item by value, so setting the count leaves the shared template unchanged for the other
// jobs.
inline RollItem copies(RollItem item, int n)
{
    item.copies = n;
    return item;
}

// A hundred different sizes, ten copies each: the worst case for time, where few copies share
// a size.
inline std::vector<RollItem> hundred_sizes()
{
    std::vector<RollItem> items;
    // Widths run over 4 to 28 cm and heights over 4 to 34 cm. For i = 4, 28 % 25 = 3 and 44 % 31 =
    // 13, giving 7 x 17 cm. The remainders repeat as a pair only after 25 * 31 = 775 steps, so the
    // hundred sizes all differ.
    for (int i = 0; i < 100; ++i)
        items.push_back({"assorted", 4.0 + (i * 7) % 25, 4.0 + (i * 11) % 31, 10});
    return items;
}

// The number in a name is the job's total of copies: "six products 500" is 80 + 100 + 80 + 150 +
// 50 + 40. A name alone does not identify a job, as "keychains 1000" stands here for two roll
// widths.
inline std::vector<RollJob> roll_jobs()
{
    return {
        {"mug wraps 100", 30.5, 200, {copies(ROLL_MUG, 100)}},
        {"mug wraps 300", 61.0, 250, {copies(ROLL_MUG, 300)}},
        {"mug wraps 15oz 200", 111.8, 300, {copies(ROLL_MUG15, 200)}},
        {"A4 T-shirt prints 50", 61.0, 250, {copies(ROLL_SHIRT, 50)}},
        {"A4 T-shirt prints 120", 111.8, 300, {copies(ROLL_SHIRT, 120)}},
        {"coasters 500", 30.5, 200, {copies(ROLL_COASTER, 500)}},
        {"coasters 1000", 61.0, 250, {copies(ROLL_COASTER, 1000)}},
        {"keychains 1000", 30.5, 200, {copies(ROLL_KEYCHAIN, 1000)}},
        {"keychains 1000", 111.8, 300, {copies(ROLL_KEYCHAIN, 1000)}},
        {"T-shirts+keychains 150", 30.5, 200, {copies(ROLL_SHIRT, 50), copies(ROLL_KEYCHAIN, 100)}},
        {"mugs+coasters+keychains 300", 61.0, 250,
         {copies(ROLL_MUG, 100), copies(ROLL_COASTER, 100), copies(ROLL_KEYCHAIN, 100)}},
        {"T-shirts+mugs+coasters 250", 61.0, 250,
         {copies(ROLL_SHIRT, 50), copies(ROLL_MUG, 100), copies(ROLL_COASTER, 100)}},
        {"T-shirts A4+A3+mugs+keychains 300", 111.8, 300,
         {copies(ROLL_SHIRT, 60), copies(ROLL_SHIRT_A3, 40), copies(ROLL_MUG, 100),
          copies(ROLL_KEYCHAIN, 100)}},
        {"six products 500", 61.0, 250,
         {copies(ROLL_MUG, 80), copies(ROLL_COASTER, 100), copies(ROLL_PHOTO, 80),
          copies(ROLL_KEYCHAIN, 150), copies(ROLL_PHONE, 50), copies(ROLL_SHIRT, 40)}},
        {"six products 1000", 111.8, 300,
         {copies(ROLL_MUG, 200), copies(ROLL_MUG15, 100), copies(ROLL_COASTER, 200),
          copies(ROLL_PHOTO, 150), copies(ROLL_KEYCHAIN, 300), copies(ROLL_SHIRT, 50)}},
        {"small mixed order 50", 30.5, 200,
         {copies(ROLL_MUG, 10), copies(ROLL_PHOTO, 10), copies(ROLL_KEYCHAIN, 30)}},
        {"hundred sizes 1000", 61.0, 250, hundred_sizes()},
    };
}

inline std::vector<Design> roll_job_designs(const RollJob& job)
{
    std::vector<Design> designs;
    for (const RollItem& item : job.items) {
        Design d;
        // The id is the item's index, read before the push: 0, 1, 2 and so on. The product name
        // below cannot replace it, since all the items of hundred_sizes() share one name.
        d.id = int(designs.size());
        d.image_path = QString::fromUtf8(item.product);
        d.width_cm = item.width_cm;
        d.height_cm = item.height_cm;
        d.copies = item.copies;
        designs.push_back(d);
    }
    return designs;
}
