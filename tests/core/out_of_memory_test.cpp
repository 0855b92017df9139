// SPDX-License-Identifier: AGPL-3.0-or-later
// Running out of memory while making a print canvas, sheet or tile is its own error, naming what
// was being made and the file it came from, whichever allocation failed and on whichever thread.
// Memory runs out on purpose here: the address space is held to what the process uses plus a
// headroom (tests/support/memory_limit.h), and each job needs several times that headroom.
#include "core/base/errors.h"
#include "core/base/worker_pool.h"
#include "core/compose/layout.h"
#include "core/compose/poster.h"
#include "core/compose/two_zone.h"
#include "core/image/canvas.h"
#include "core/image/png_encode.h"
#include "core/pdf/nup.h"
#include "tests/support/fixtures.h"
#include "tests/support/memory_limit.h"
#include "tests/support/pdf_fixtures.h"

#include <atomic>
#include <functional>

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

constexpr std::size_t HEADROOM_BYTES = std::size_t(300) << 20;

// The error the job throws under the limit; fails the test when it throws nothing else.
VantorelError oom_error_of(const std::function<void()>& job)
{
    // The pool's threads are made before the limit, as in a running program.
    std::atomic<int> warmed = 0;
    run_tasks(std::size_t(pool_thread_count()) * 2, [&](std::size_t) { ++warmed; });
    const AddressSpaceLimit limit(HEADROOM_BYTES);
    EXPECT_TRUE(limit.ok());
    try {
        job();
    } catch (const VantorelError& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not a VantorelError: " << e.what();
        return VantorelError(e.what());
    }
    ADD_FAILURE() << "the job fitted in the headroom";
    return VantorelError("no error");
}

}  // namespace

TEST(OutOfMemory, NamesWhatWasMadeAndFromWhichFile)
{
    if (!AddressSpaceLimit::available())
        GTEST_SKIP() << "no address-space limit on this system or under a sanitizer";
    TempDir dir;
    const QString png = save_image(coordinate_image(64, 48), dir.file("design.png"));
    const QString jpeg = save_image(coordinate_image(64, 48), dir.file("photo.jpg"), 90);
    const QString pdf = dir.file("pages.pdf");
    write_fixture_pdf(pdf, {FixturePage{1700.0, 1700.0}});   // 60 x 60 cm

    // 12000 px a side is 101.6 cm at 300 DPI: its one-byte probe fits the headroom, its RGB
    // pixels do not, so the failure comes from deep inside the making.
    constexpr double SIDE_CM = 101.6;
    struct Case
    {
        const char* name;
        std::function<void()> job;
        QString file;          // the one file at fault; empty when the error names two
        const char* made;      // what the text says was being made
    };
    const Case cases[] = {
        {"canvas from a PNG", [&] { prepare_canvas(png, SIDE_CM, SIDE_CM, true); }, png, "a canvas"},
        {"canvas from a JPEG (worker tasks)", [&] { prepare_canvas(jpeg, SIDE_CM, SIDE_CM, true); }, jpeg,
         "a canvas"},
        {"print page streamed from a JPEG",
         [&] { prepare_canvas_png(jpeg, SIDE_CM, SIDE_CM, true, DPI, PngEncodeOptions{}); }, jpeg, "a canvas"},
        // Whichever zone's memory runs out first is named (they are made side by side).
        {"two-zone canvas",
         [&] { compose_split_zones(png, png, SIDE_CM, SIDE_CM, 0.5, SplitDirection::Vertical, DPI); }, png,
         "of a two-zone canvas"},
        {"poster sheet",
         [&] { generate_poster_tile(png, SIDE_CM, SIDE_CM, 1, 1, 0.0, false, true, 0); }, png,
         "a poster sheet"},
        {"multi-design sheet's copy",
         [&] {
             Placement p;
             p.image_path = png;
             p.width_cm = p.height_cm = 60.0;
             compose_sheet({p}, 67.73, 67.73, DPI, false);
         },
         png, "a copy of a design"},
        {"N-up sheet's page",
         [&] {
             NupSheet layout;
             layout.n_per_sheet = 1;
             layout.sheet_width_cm = layout.sheet_height_cm = 67.73;
             compose_nup_sheet_at_for_pages(pdf, {0}, 0, layout);
         },
         pdf, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VantorelError e = oom_error_of(c.job);
        EXPECT_EQ(e.kind(), ErrorKind::OutOfMemory) << e.what();
        EXPECT_EQ(e.path().toStdString(), c.file.toStdString()) << e.what();
        EXPECT_TRUE(e.text().contains(c.file)) << e.what();
        EXPECT_TRUE(e.text().contains(QLatin1String(c.made))) << e.what();
    }
}

TEST(OutOfMemory, TheSameJobsWorkWithMemoryToSpare)
{
    // The jobs above fail for their size alone: at a small size the same calls succeed.
    TempDir dir;
    const QString jpeg = save_image(coordinate_image(64, 48), dir.file("photo.jpg"), 90);
    EXPECT_EQ(prepare_canvas(jpeg, 10.16, 10.16, true).size(), QSize(1200, 1200));
}
