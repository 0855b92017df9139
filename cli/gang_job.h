// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The gang job file of `vantorel-cli gang`: the sheet and every design with its size, copies,
// mirror and rotation, checked entry by entry. Kept apart from the command so that the fuzz
// target reads job files exactly as the command does.
#include "core/compose/layout.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vantorel {

struct GangJob
{
    double sheet_width_cm = 0.0;
    double sheet_height_cm = 0.0;
    std::vector<Design> designs;
    std::vector<QString> written_paths;   // image_path as the job file has it, per design
};

// The job in `bytes`, read from job_path (which names it in messages and is the folder relative
// image paths are read from). Throws VantorelError naming the job file and the entry.
GangJob parse_job(const QByteArray& bytes, const QString& job_path);

// Reads the file, then parse_job.
GangJob read_job(const QString& job_path);

}  // namespace vantorel
