// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The multi-design job file, as the command line's `gang JOB.json` reads it and the multi-design
// window saves and opens it:
//   {"sheet": "a4",
//    "designs": [{"image_path": "logo.png", "size": "mug_11oz", "copies": 3, "mirror": true,
//                 "rotation": 0}, ...]}
// `sheet` and `size` are a preset key or WxH text, resolved by whoever reads the file (the command
// line accepts both, the window its own product list). Image paths inside the job's folder are
// written relative to it, so a folder of a job and its pictures can be moved or copied whole.
#include <QByteArray>
#include <QString>

#include <vector>

namespace vantorel {

struct GangJobEntry
{
    QString written_path;   // image_path as the file has it
    QString image_path;     // the same, made absolute from the job's folder
    QString size;           // preset key or WxH
    int copies = 1;         // 0 .. 100000
    bool mirror = true;
    int rotation = 0;       // 0, 90, 180 or 270
};

struct GangJobFile
{
    QString sheet;          // preset key or WxH
    std::vector<GangJobEntry> designs;
};

// The job in `bytes`, read from job_path (which names it in messages and is the folder relative
// image paths are read from). Throws VantorelError naming the job file and the entry.
GangJobFile parse_gang_job_file(const QByteArray& bytes, const QString& job_path);
GangJobFile read_gang_job_file(const QString& job_path);
// The file's bytes; throws VantorelError "PATH: cannot read: WHY".
QByteArray read_gang_job_file_bytes(const QString& job_path);

// The file's text for a job to be saved at job_path: entries' image_path written relative to the
// job's folder where the image lies inside it, absolute otherwise (written_path is not used).
QByteArray gang_job_file_text(const GangJobFile& job, const QString& job_path);
// Writes that text, replacing the file only once it is complete. Throws VantorelError.
void write_gang_job_file(const GangJobFile& job, const QString& job_path);

}  // namespace vantorel
