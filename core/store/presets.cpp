// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/store/presets.h"

#include "core/base/errors.h"
#include "core/platform/platform.h"
#include "core/store/json_read.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace vantorel {

using Json = nlohmann::ordered_json;

// ---------------------------------------------------------------------------------------------
// Dimension text

QString dimension_text(double value_cm)
{
    // The shortest text that reads back as the value, in fixed notation: 100000.0, not 1e+05.
    char buf[400];   // enough for any finite double written in fixed notation
    // Without a precision argument to_chars picks the fewest digits that still read back as the
    // same double, and it writes no terminating zero, so the string is cut at res.ptr.
    const auto res = std::to_chars(buf, buf + sizeof buf, value_cm, std::chars_format::fixed);
    std::string s(buf, res.ptr);
    // The "n" in the search set catches "inf" and "nan", which must not get a ".0" tail. 21.0
    // comes out of to_chars as "21" and becomes "21.0"; 23.56 already has its point and stays.
    if (s.find_first_of(".n") == std::string::npos)                    // keep ".0" on whole values
        s += ".0";
    return QString::fromStdString(s);
}

// Shows a Number the way it was written: 21 flagged as an integer gives "21", while the same value
// without the flag goes through the double overload and gives "21.0".
QString dimension_text(const Number& n)
{
    if (n.is_integer)
        return QString::number(static_cast<long long>(n.value));
    return dimension_text(n.value);
}

// ---------------------------------------------------------------------------------------------
// PresetMap

const Preset* PresetMap::find(const QString& key) const
{
    // index_ holds each key's position in items_, and items_ holds the records in list order. The
    // pointer returned points into items_, so don't keep it across an insert_or_assign or erase.
    const auto it = index_.constFind(key);
    return it == index_.cend() ? nullptr : &items_[*it].second;
}

Preset* PresetMap::find(const QString& key)
{
    const auto it = index_.constFind(key);
    return it == index_.cend() ? nullptr : &items_[*it].second;
}

// For callers that take a missing key as an error: it throws std::out_of_range where find() gives
// nullptr.
const Preset& PresetMap::at(const QString& key) const
{
    if (const Preset* p = find(key))
        return *p;
    throw std::out_of_range("no preset named " + key.toStdString());
}

void PresetMap::insert_or_assign(const QString& key, Preset p)
{
    // A known key has its record overwritten where it stands, so neither its place in the list nor
    // index_ changes.
    if (Preset* existing = find(key)) {
        *existing = std::move(p);
        return;
    }
    // The size before the append is the position the new item is about to get, so this line has to
    // come before emplace_back.
    index_.insert(key, items_.size());
    items_.emplace_back(key, std::move(p));
}

bool PresetMap::erase(const QString& key)
{
    const auto it = index_.constFind(key);
    if (it == index_.cend())
        return false;
    // The position is read through the index_ iterator here, before index_.clear() makes that
    // iterator invalid.
    items_.erase(items_.begin() + qsizetype(*it));
    index_.clear();   // positions after it moved: rare enough to rebuild
    // With a, b, c at 0, 1, 2, erasing b leaves c at 1; a stale entry would still send find("c")
    // to position 2, past the end.
    for (std::size_t i = 0; i < items_.size(); ++i)
        index_.insert(items_[i].first, i);
    return true;
}

// Walks items_ rather than index_, so the keys come in list order.
QStringList PresetMap::keys() const
{
    QStringList out;
    for (const auto& item : items_)
        out << item.first;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Seeding

namespace {

// Goes through UTF-16 so that names outside ASCII, such as an Arabic user folder, survive; on
// Windows a narrow string would be read in the system's code page.
std::filesystem::path fs_path(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

// Whether anything at all is at path, a broken link included; what it is, reading tells.
bool something_at(const QString& path)
{
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(fs_path(path), ec);
    // Tested before ec, because the library may report a missing file both as not_found and as an
    // error code; the other order would turn an ordinary first start into a failure.
    if (st.type() == std::filesystem::file_type::not_found)
        return false;
    if (ec)   // e.g. a folder on the way that may not be looked into
        throw VantorelError(ErrorKind::Failed, path,
                            path + ": cannot be looked up: " + QString::fromStdString(ec.message()));
    return true;
}

}  // namespace

// Makes the user data folder and, if no store is there yet, a first presets.json from the
// template. It can be called again at no risk to the store, since whatever already has that name
// ends it early.
void _init_user_data()
{
    const QString dir = _user_data_dir();
    std::error_code ec;
    std::filesystem::create_directories(fs_path(dir), ec);
    if (ec)
        throw VantorelError(ErrorKind::Failed, dir, dir + ": cannot create the user data folder: "
                                                         + QString::fromStdString(ec.message()));
    const QString target = presets_path();
    if (something_at(target))
        return;   // an existing store is never touched by seeding
    // Taken after the first look, so a start with a store in place never waits for the lock. Two
    // programs that both find nothing queue here, and the look is repeated because the first one
    // may have written the store meanwhile.
    const PresetsLock lock(target);
    if (something_at(target))
        return;   // another program seeded it while this one waited
    const QString tmpl = template_presets_path();
    // With no template the store starts as an empty object; load_presets adds the standard sheets
    // when it reads it.
    QByteArray bytes = "{}";
    const bool from_template = QFileInfo::exists(tmpl);
    if (from_template) {
        if (const QString why = read_input_file(tmpl, bytes); !why.isEmpty())
            throw VantorelError(ErrorKind::Failed, tmpl, tmpl + ": cannot read the product list to copy: " + why);
    }
    // A unique temporary name beside the store, renamed into place whole: a failed copy never
    // leaves a partial store, and the new file is the user's own, writable whatever the
    // template's permissions.
    write_file_atomically(target, bytes);
    // Gives the copy the template's modification and access times. This has to follow the write,
    // which puts a new file at target. It is a best effort: if either file can't be opened, the
    // seeded store stands with its own times.
    if (from_template) {
        QFile src(tmpl);
        QFile dst(target);
        // ReadWrite, because WriteOnly alone makes QFile empty the file on opening, and that would
        // wipe the store just written.
        if (src.open(QIODevice::ReadOnly) && dst.open(QIODevice::ReadWrite)) {
            dst.setFileTime(src.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime);
            dst.setFileTime(src.fileTime(QFileDevice::FileAccessTime), QFileDevice::FileAccessTime);
        }
    }
}

// The lock is on a separate file beside the store. Saving renames a new file over presets_path, so
// a lock on the store itself would stay with the replaced file and no longer keep others out.
PresetsLock::PresetsLock(const QString& presets_path)
{
    const QString lock_path = presets_path + ".lock";
    try {
        lock_ = std::make_unique<platform::FileLock>(QDir::toNativeSeparators(lock_path).toStdString(),
                                                     PRESETS_LOCK_WAIT_MS);
    } catch (const platform::LockTimeout&) {
        throw VantorelError(ErrorKind::Failed, presets_path,
                            presets_path + ": another program has kept the product list locked for "
                            + QString::number(PRESETS_LOCK_WAIT_MS / 1000) + " s (" + lock_path
                            + "); nothing was changed");
    } catch (const platform::PlatformError& e) {
        throw VantorelError(ErrorKind::Failed, presets_path,
                            presets_path + ": cannot lock the product list: " + QString::fromUtf8(e.what()));
    }
}

// Destroying lock_ destroys the FileLock, which needs its complete type; platform.h, included
// here, provides it.
PresetsLock::~PresetsLock() = default;

// ---------------------------------------------------------------------------------------------
// Reading and writing

namespace {

// Keeps whether the file wrote 21 or 21.0, which number_to_json uses to write the same form back.
Number number_from_json(const Json& v)
{
    return Number(v.get<double>(), v.is_number_integer());
}

Json number_to_json(const Number& n)
{
    if (n.is_integer)
        return Json(static_cast<long long>(std::llround(n.value)));
    return Json(n.value);
}

QString describe_key(const std::string& key) { return QString::fromStdString(key); }

// Label, width and height are required and throw when missing or of the wrong type. key and path
// serve the error messages alone, which is why preset_to_json can pass empty ones.
Preset preset_from_json(const std::string& key, const Json& record, const QString& path)
{
    if (!record.is_object())
        throw PresetsError(path, "record \"" + describe_key(key) + "\" is not a JSON object");
    Preset p;
    const auto label = record.find("label_ar");
    if (label == record.end() || !label->is_string())
        throw PresetsError(path, "record \"" + describe_key(key) + "\" has no text label_ar");
    p.label_ar = QString::fromStdString(label->get<std::string>());
    for (const char* field : {"width_cm", "height_cm"}) {
        const auto v = record.find(field);
        // The order of the tests matters: get<double>() on a text value would throw the JSON
        // library's own exception instead of a PresetsError, so is_number() comes first. Zero and
        // negative sizes are refused here too.
        if (v == record.end() || !v->is_number() || !(v->get<double>() > 0.0)
            || !std::isfinite(v->get<double>()))
            throw PresetsError(path, "record \"" + describe_key(key) + "\" has no positive number "
                                         + field);
        // Beyond any real product; every size computed from it must stay within range.
        if (v->get<double>() > MAX_LENGTH_CM)
            throw PresetsError(path, "record \"" + describe_key(key) + "\" has " + field + " "
                                         + QString::fromStdString(v->dump()) + ", more than "
                                         + QString::number(MAX_LENGTH_CM) + " cm");
        (std::string(field) == "width_cm" ? p.width_cm : p.height_cm) = number_from_json(*v);
    }
    // The remaining fields are optional: one that is missing or of the wrong type leaves the
    // default in Preset and doesn't refuse the record.
    if (const auto v = record.find("orientation_locked"); v != record.end() && v->is_boolean())
        p.orientation_locked = v->get<bool>();
    if (const auto v = record.find("is_sheet"); v != record.end() && v->is_boolean())
        p.is_sheet = v->get<bool>();
    if (const auto v = record.find("shape"); v != record.end() && v->is_string())
        p.shape = QString::fromStdString(v->get<std::string>());
    return p;
}

// The record to write: the original untouched when nothing known changed, otherwise the
// original with the known fields updated in place (unknown fields and field order kept).
Json preset_to_json(const Preset& p)
{
    Json record = Json::object();
    // original_json is empty for a record made in the program or replaced by update_preset; it is
    // then built from nothing as the six known fields, in the order below.
    if (!p.original_json.empty()) {
        record = parse_json_text(p.original_json);
        // Compares against the original as it reads, not as it is spelled. A record with "shape":
        // 5 reads as the default shape, so while nothing else changes it goes back to the file
        // with its 5.
        const Preset as_read = preset_from_json("", record, QString());
        if (as_read.label_ar == p.label_ar && as_read.width_cm == p.width_cm
            && as_read.height_cm == p.height_cm && as_read.orientation_locked == p.orientation_locked
            && as_read.is_sheet == p.is_sheet && as_read.shape == p.shape)
            return record;
    }
    // Assigning to a name the ordered object already has keeps its place, and a new name goes to
    // the end. Once one known field has changed all six are written, so a record that lacked
    // is_sheet gains it.
    record["label_ar"] = p.label_ar.toStdString();
    record["width_cm"] = number_to_json(p.width_cm);
    record["height_cm"] = number_to_json(p.height_cm);
    record["orientation_locked"] = p.orientation_locked;
    record["is_sheet"] = p.is_sheet;
    record["shape"] = p.shape.toStdString();
    return record;
}

QByteArray read_whole_file(const QString& path)
{
    QByteArray bytes;
    if (const QString why = read_input_file(path, bytes); !why.isEmpty())
        throw PresetsError(path, "cannot read: " + why);
    return bytes;
}

}  // namespace

PresetMap presets_from_json_text(const std::string& text_in, const QString& path)
{
    std::string_view text(text_in);
    // substr shortens its count to what is there, so a text of under three bytes, even an empty
    // one, is compared without harm.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")   // a byte-order mark is accepted and ignored
        text.remove_prefix(3);
    PresetMap out;
    bool is_object = false;
    try {
        // Records are made as they are read; a repeated key keeps its first place and the last
        // record, as the JSON reader has it.
        is_object = read_json_object_members(text, [&](std::string&& key, Json&& record,
                                                       std::string_view record_text) {
            Preset p = preset_from_json(key, record, path);
            // Copied into the Preset because record_text is only a view. This is the text
            // preset_to_json later goes back to, and it is what carries unknown fields through a
            // load and save.
            p.original_json = std::string(record_text);
            out.insert_or_assign(QString::fromStdString(key), std::move(p));
        });
    } catch (const JsonTextError& e) {
        const QString where = e.where.empty() ? QString()
                                              : " in \"" + QString::fromStdString(e.where) + "\"";
        throw PresetsError(path, QString("not valid JSON") + where + " (" + e.what() + ")");
    }
    // Text can be valid JSON and still be no product list, such as "[]".
    if (!is_object)
        throw PresetsError(path, "not a JSON object of presets");
    return out;
}

std::string presets_to_json_text(const PresetMap& presets)
{
    Json doc = Json::object();
    for (const auto& [key, preset] : presets)   // keys are unique in a PresetMap
        append_new_member(doc, key.toStdString(), preset_to_json(preset));
    return doc.dump(2, ' ', false);
}

std::vector<std::pair<QString, Preset>> standard_sheets()
{
    auto sheet = [](const char* label, double w, double h) {
        Preset p;
        p.label_ar = QString::fromUtf8(label);
        // Marked as not integers, so the sizes are written as 21.0 and 42.0, not 21 and 42.
        p.width_cm = Number(w, false);
        p.height_cm = Number(h, false);
        p.orientation_locked = false;
        p.is_sheet = true;
        p.shape = "rectangular";
        return p;
    };
    return {
        {"a4", sheet("ورقة كاملة A4", 21.0, 29.7)},
        {"a3", sheet("ورقة كاملة A3", 29.7, 42.0)},
        {"a5", sheet("ورقة كاملة A5", 14.8, 21.0)},
    };
}

PresetMap load_presets(const QString& path)
{
    const QByteArray bytes = read_whole_file(path);
    PresetMap presets = presets_from_json_text(bytes.toStdString(), path);
    // A stored record under one of these keys wins over the built-in one. Missing sheets are added
    // at the end, in memory until the next save, so a standard sheet taken out of the store is
    // back at the next load.
    for (auto& [key, preset] : standard_sheets())
        if (!presets.contains(key))
            presets.insert_or_assign(key, preset);
    return presets;
}

PresetMap load_presets() { return load_presets(presets_path()); }

PresetMap change_presets(const QString& path, const std::function<void(PresetMap&)>& change)
{
    // Held from reading to saving. Without it two programs could read the same list, and the one
    // saving last would drop the other's change. For the same reason change works on a list read
    // here and not on one the caller loaded earlier.
    const PresetsLock lock(path);
    // A damaged store throws here and is left alone; one that has gone since it was shown is
    // made afresh, as a first save would.
    PresetMap presets;
    if (something_at(path)) {
        presets = load_presets(path);
    } else {
        for (auto& [key, preset] : standard_sheets())
            presets.insert_or_assign(key, preset);
    }
    // Runs before anything is written, so an exception from change leaves the file as it was.
    change(presets);
    save_presets(presets, path);
    return presets;
}

// Takes no lock itself and replaces the whole list, so a change to a store that other programs may
// also be changing belongs in change_presets.
void save_presets(const PresetMap& presets, const QString& path)
{
    write_file_atomically(path, QByteArray::fromStdString(presets_to_json_text(presets)));
}

void save_presets(const PresetMap& presets) { save_presets(presets, presets_path()); }

QString set_aside_damaged_presets()
{
    const QString path = presets_path();
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    QString aside = path + ".damaged-" + stamp;
    // Two calls within one second would get the same stamp; the second then takes the name ending
    // in "-2", and an earlier damaged file isn't overwritten.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + ".damaged-" + stamp + "-" + QString::number(n);
    // The name itself moves, be it a file, a pipe or a broken link.
    std::error_code ec;
    // With nothing at path no rename takes place and ec stays clear; a new store is still seeded,
    // but the name returned then has no file behind it.
    if (something_at(path))
        std::filesystem::rename(fs_path(path), fs_path(aside), ec);
    if (ec)
        throw VantorelError(ErrorKind::Failed, path,
                            path + ": cannot rename the damaged file: " + QString::fromStdString(ec.message()));
    // Has to follow the rename: _init_user_data returns at once while anything is still at path.
    _init_user_data();
    return aside;
}

// Returns copies in list order, so the result stays usable after the map changes. Together with
// product_presets it splits the list by is_sheet, each record landing in exactly one of the two.
std::vector<std::pair<QString, Preset>> sheet_presets(const PresetMap& presets)
{
    std::vector<std::pair<QString, Preset>> out;
    for (const auto& item : presets)
        if (item.second.is_sheet)
            out.push_back(item);
    return out;
}

std::vector<std::pair<QString, Preset>> product_presets(const PresetMap& presets)
{
    std::vector<std::pair<QString, Preset>> out;
    for (const auto& item : presets)
        if (!item.second.is_sheet)
            out.push_back(item);
    return out;
}

}  // namespace vantorel
