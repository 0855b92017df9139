// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/gang_job.h"

#include "cli/cli.h"
#include "cli/cli_common.h"
#include "core/base/errors.h"
#include "core/compose/gang_job_file.h"
#include "core/image/canvas.h"

namespace vantorel {

namespace {

// A preset key or WxH from the job file; a bad one names the job file and the entry.
SizeArg job_size(const QString& value, const QString& where)
{
    try {
        return parse_size(value, "size");
    } catch (const UsageError& e) {
        throw VantorelError(where + ": " + QString::fromUtf8(e.what()));
    }
}

}  // namespace

GangJob parse_job(const QByteArray& bytes, const QString& job_path)
{
    // The file's shape is checked where the window reads it too; the sizes are the command's.
    const GangJobFile file = parse_gang_job_file(bytes, job_path);
    GangJob job;
    const SizeArg sheet = job_size(file.sheet, job_path + ": sheet");
    job.sheet_width_cm = sheet.width_cm;
    job.sheet_height_cm = sheet.height_cm;
    for (std::size_t i = 0; i < file.designs.size(); ++i) {
        const GangJobEntry& entry = file.designs[i];
        const QString where = job_path + ": designs[" + QString::number(i) + "]";
        const SizeArg size = job_size(entry.size, where + ": size");

        Design design;
        design.id = int(i);
        design.image_path = entry.image_path;
        design.preset_key = size.preset_key;
        design.copies = entry.copies;
        design.mirror = entry.mirror;
        design.rotation = entry.rotation;
        // The same rule as the window: a product that may turn follows the image's orientation.
        const auto [w_cm, h_cm] = determine_orientation(entry.image_path, size.width_cm,
                                                        size.height_cm, size.orientation_locked,
                                                        design.rotation);
        design.width_cm = w_cm;
        design.height_cm = h_cm;
        job.designs.push_back(design);
        job.written_paths.push_back(entry.written_path);
    }
    return job;
}

GangJob read_job(const QString& job_path)
{
    return parse_job(read_gang_job_file_bytes(job_path), job_path);
}

}  // namespace vantorel
