// SPDX-License-Identifier: AGPL-3.0-or-later
// Gang job files through the command's own reader: a job it accepts has sizes within range and
// copies within 0..100000, and a small one arranges into sheets whose copies lie inside the
// margins.
#include "cli/gang_job.h"
#include "core/base/errors.h"
#include "core/compose/layout.h"
#include "core/store/presets.h"
#include "fuzz/fuzz_support.h"

#include <QDir>

using namespace vantorel;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    GangJob job;
    try {
        job = parse_job(bytes, QDir(fuzz::work_dir()).filePath("job.json"));
    } catch (const VantorelError&) {
        return 0;
    }
    long long copies = 0;
    for (const Design& d : job.designs) {
        if (d.copies < 0 || d.copies > 100000 || !(d.width_cm > 0 && d.width_cm <= MAX_LENGTH_CM)
            || !(d.height_cm > 0 && d.height_cm <= MAX_LENGTH_CM))
            __builtin_trap();
        copies += d.copies;
    }
    if (copies > 200)
        return 0;   // the packer's own cost is not this target's subject
    const std::vector<Page> pages = auto_arrange(job.designs, job.sheet_width_cm, job.sheet_height_cm);
    for (const Page& page : pages)
        for (const Placement& p : page)
            if (p.x_cm < LAYOUT_MARGIN_CM - 1e-6 || p.y_cm < LAYOUT_MARGIN_CM - 1e-6
                || p.x_cm + p.width_cm > job.sheet_width_cm - LAYOUT_MARGIN_CM + 1e-6
                || p.y_cm + p.height_cm > job.sheet_height_cm - LAYOUT_MARGIN_CM + 1e-6)
                __builtin_trap();
    return 0;
}
