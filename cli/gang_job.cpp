// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/gang_job.h"

#include "cli/cli.h"
#include "cli/cli_common.h"
#include "core/base/errors.h"
#include "core/image/canvas.h"
#include "core/store/json_read.h"
#include "core/store/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace vantorel {

namespace {

using json = nlohmann::ordered_json;

QString describe(const json& value)
{
    return QString::fromStdString(value.dump());
}

// A preset key or WxH from the job file; a bad one names the job file and the entry.
SizeArg job_size(const json& value, const QString& where)
{
    if (!value.is_string())
        throw VantorelError(where + ": needs a preset key or WxH text, got " + describe(value));
    try {
        return parse_size(QString::fromStdString(value.get<std::string>()), "size");
    } catch (const UsageError& e) {
        throw VantorelError(where + ": " + QString::fromUtf8(e.what()));
    }
}

}  // namespace

GangJob parse_job(const QByteArray& bytes, const QString& job_path)
{
    json root;
    try {
        root = parse_json_text(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const JsonTextError& e) {
        const QString where = e.where.empty() ? QString() : " in " + QString::fromStdString(e.where);
        throw VantorelError(job_path + ": not valid JSON" + where + ": " + QString::fromUtf8(e.what()));
    }
    if (!root.is_object() || !root.contains("sheet") || !root.contains("designs")
        || !root["designs"].is_array())
        throw VantorelError(job_path + ": needs an object with \"sheet\" and a \"designs\" list");

    GangJob job;
    const SizeArg sheet = job_size(root["sheet"], job_path + ": sheet");
    job.sheet_width_cm = sheet.width_cm;
    job.sheet_height_cm = sheet.height_cm;
    // Relative image paths are read from the job file's folder, wherever the command runs.
    const QDir job_dir = QFileInfo(job_path).absoluteDir();
    const json& designs = root["designs"];
    for (std::size_t i = 0; i < designs.size(); ++i) {
        const json& d = designs[i];
        const QString where = job_path + ": designs[" + QString::number(i) + "]";
        if (!d.is_object())
            throw VantorelError(where + ": needs an object, got " + describe(d));
        if (!d.contains("image_path") || !d["image_path"].is_string()
            || d["image_path"].get<std::string>().empty())
            throw VantorelError(where + ": needs an \"image_path\"");
        // A file name never holds a NUL; the system would read the name only up to it.
        if (d["image_path"].get<std::string>().find('\0') != std::string::npos)
            throw VantorelError(where + ": \"image_path\" holds a NUL character");
        if (!d.contains("size"))
            throw VantorelError(where + ": needs a \"size\"");
        const QString written = QString::fromStdString(d["image_path"].get<std::string>());
        const QString image = QFileInfo(written).isRelative() ? job_dir.filePath(written) : written;
        const SizeArg size = job_size(d["size"], where + ": size");

        Design design;
        design.id = int(i);
        design.image_path = image;
        design.preset_key = size.preset_key;
        if (d.contains("copies")) {
            if (!d["copies"].is_number_integer() || d["copies"].get<long long>() < 0
                || d["copies"].get<long long>() > 100000)
                throw VantorelError(where + ": \"copies\" must be a whole number from 0, got "
                                    + describe(d["copies"]));
            design.copies = int(d["copies"].get<long long>());
        }
        if (d.contains("mirror")) {
            if (!d["mirror"].is_boolean())
                throw VantorelError(where + ": \"mirror\" must be true or false, got "
                                    + describe(d["mirror"]));
            design.mirror = d["mirror"].get<bool>();
        }
        if (d.contains("rotation")) {
            const json& r = d["rotation"];
            const bool ok = r.is_number_integer()
                            && (r == 0 || r == 90 || r == 180 || r == 270);
            if (!ok)
                throw VantorelError(where + ": \"rotation\" must be 0, 90, 180 or 270, got "
                                    + describe(r));
            design.rotation = r.get<int>();
        }
        // The same rule as the window: a product that may turn follows the image's orientation.
        const auto [w_cm, h_cm] = determine_orientation(image, size.width_cm, size.height_cm,
                                                        size.orientation_locked, design.rotation);
        design.width_cm = w_cm;
        design.height_cm = h_cm;
        job.designs.push_back(design);
        job.written_paths.push_back(written);
    }
    return job;
}

GangJob read_job(const QString& job_path)
{
    QByteArray bytes;
    if (const QString why = read_input_file(job_path, bytes); !why.isEmpty())
        throw VantorelError(job_path + ": cannot read: " + why);
    return parse_job(bytes, job_path);
}

}  // namespace vantorel
