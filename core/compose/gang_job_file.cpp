// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/compose/gang_job_file.h"

#include "core/base/errors.h"
#include "core/store/json_read.h"
#include "core/store/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace vantorel {

namespace {

using json = nlohmann::ordered_json;

// Dumps the value as compact JSON for an error message, so its type stays visible: the text "3"
// shows with its quotes, the number 3 without.
QString describe(const json& value)
{
    return QString::fromStdString(value.dump());
}

// Shared by the sheet and every entry's size. It only insists on a non-empty string and returns it
// unresolved, so an unknown preset key passes here.
QString size_text(const json& value, const QString& where)
{
    if (!value.is_string() || value.get<std::string>().empty())
        throw VantorelError(where + ": needs a preset key or WxH text, got " + describe(value));
    return QString::fromStdString(value.get<std::string>());
}

// Where the image lies inside the job's folder (or below it), the path from there; else the
// absolute path, so the job still finds it when opened from elsewhere.
QString written_image_path(const QString& image_path, const QDir& job_dir)
{
    // A relative image_path is resolved against the process's working directory here, not against
    // job_dir.
    const QString absolute = QFileInfo(image_path).absoluteFilePath();
    const QString relative = job_dir.relativeFilePath(absolute);
    // For a job in /jobs/a, /jobs/a/img/x.png becomes img/x.png, while /jobs/b/x.png would become
    // ../b/x.png and stays absolute. The slash in the test lets a file named ..x.png count as
    // inside. The isRelative check covers Windows, where a path on another drive comes back
    // absolute.
    if (!relative.startsWith(QLatin1String("../")) && relative != QLatin1String("..")
        && QFileInfo(relative).isRelative())
        return relative;
    return absolute;
}

}  // namespace

// The first bad entry throws, so a caller gets a whole job or none. Keys not looked up here are
// ignored, and absent copies, mirror or rotation keep the defaults of GangJobEntry.
GangJobFile parse_gang_job_file(const QByteArray& bytes, const QString& job_path)
{
    json root;
    try {
        root = parse_json_text(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const JsonTextError& e) {
        const QString where = e.where.empty() ? QString() : " in " + QString::fromStdString(e.where);
        throw VantorelError(job_path + ": not valid JSON" + where + ": " + QString::fromUtf8(e.what()));
    }
    // The order matters: root is not const, so indexing it with a missing key would insert a null.
    // An empty designs list is accepted.
    if (!root.is_object() || !root.contains("sheet") || !root.contains("designs")
        || !root["designs"].is_array())
        throw VantorelError(job_path + ": needs an object with \"sheet\" and a \"designs\" list");

    GangJobFile job;
    job.sheet = size_text(root["sheet"], job_path + ": sheet");
    // Relative image paths are read from the job file's folder, wherever it is opened from.
    const QDir job_dir = QFileInfo(job_path).absoluteDir();
    // Through a const reference, indexing a missing key is undefined behaviour instead of an
    // insertion, so each field below is tested with contains first.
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
        GangJobEntry entry;
        entry.written_path = QString::fromStdString(d["image_path"].get<std::string>());
        entry.image_path = QFileInfo(entry.written_path).isRelative()
                               ? job_dir.filePath(entry.written_path)
                               : entry.written_path;
        entry.size = size_text(d["size"], where + ": size");
        // Checked as long long before narrowing to int, so 5000000000 is refused instead of
        // wrapping. 3.0 is refused too, being a float in JSON; 0 is allowed.
        if (d.contains("copies")) {
            if (!d["copies"].is_number_integer() || d["copies"].get<long long>() < 0
                || d["copies"].get<long long>() > 100000)
                throw VantorelError(where + ": \"copies\" must be a whole number from 0, got "
                                    + describe(d["copies"]));
            entry.copies = int(d["copies"].get<long long>());
        }
        if (d.contains("mirror")) {
            if (!d["mirror"].is_boolean())
                throw VantorelError(where + ": \"mirror\" must be true or false, got "
                                    + describe(d["mirror"]));
            entry.mirror = d["mirror"].get<bool>();
        }
        if (d.contains("rotation")) {
            const json& r = d["rotation"];
            // The integer test comes first because 90.0 would compare equal to 90. Angles are not
            // normalised: -90 and 360 are refused.
            const bool ok = r.is_number_integer() && (r == 0 || r == 90 || r == 180 || r == 270);
            if (!ok)
                throw VantorelError(where + ": \"rotation\" must be 0, 90, 180 or 270, got "
                                    + describe(r));
            entry.rotation = r.get<int>();
        }
        job.designs.push_back(entry);
    }
    return job;
}

QByteArray read_gang_job_file_bytes(const QString& job_path)
{
    // As every outside file is read: a folder, a device or a file too large is refused by name.
    QByteArray bytes;
    // An empty string from read_input_file means success; otherwise it is the reason put in the
    // message.
    if (const QString why = read_input_file(job_path, bytes); !why.isEmpty())
        throw VantorelError(job_path + ": cannot read: " + why);
    return bytes;
}

GangJobFile read_gang_job_file(const QString& job_path)
{
    return parse_gang_job_file(read_gang_job_file_bytes(job_path), job_path);
}

// The ordered JSON type keeps keys in the order they are assigned here. Values are written
// unchecked, so they must already be in the ranges parse_gang_job_file accepts for the file to
// open again.
QByteArray gang_job_file_text(const GangJobFile& job, const QString& job_path)
{
    const QDir job_dir = QFileInfo(job_path).absoluteDir();
    json root;
    root["sheet"] = job.sheet.toStdString();
    json designs = json::array();
    for (const GangJobEntry& e : job.designs) {
        json d;
        d["image_path"] = written_image_path(e.image_path, job_dir).toStdString();
        d["size"] = e.size.toStdString();
        d["copies"] = e.copies;
        d["mirror"] = e.mirror;
        d["rotation"] = e.rotation;
        designs.push_back(std::move(d));
    }
    root["designs"] = std::move(designs);
    return QByteArray::fromStdString(root.dump(2) + "\n");
}

void write_gang_job_file(const GangJobFile& job, const QString& job_path)
{
    // The text is built completely before the write starts, so an exception while building it
    // leaves an existing file as it was.
    write_file_atomically(job_path, gang_job_file_text(job, job_path));
}

}  // namespace vantorel
