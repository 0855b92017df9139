// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The per-user preset store.
//
// presets.json maps a preset key to a record. Its key order is the display order of every list,
// and every record the program did not change is written back exactly as it was read (unknown
// fields included), so Preset keeps the record's original JSON text beside the known fields.
#include "core/store/paths.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

namespace platform { class FileLock; }

// A dimension as the file holds it: 20 stays an integer, 20.0 stays a floating-point number.
struct Number
{
    double value = 0.0;
    bool is_integer = false;
    Number() = default;
    Number(double v, bool integer = false) : value(v), is_integer(integer) {}
    operator double() const { return value; }
    friend bool operator==(const Number& a, const Number& b)
    {
        return a.value == b.value && a.is_integer == b.is_integer;
    }
};

// The longest side a preset or a typed size may have: 100 m, beyond any product, sheet or roll
// section, and far from where the pixel arithmetic would overflow. A preset file holding more is
// damaged; on the command line it is a wrong size.
constexpr double MAX_LENGTH_CM = 10000.0;

// "20" for an integer; the shortest round-trip text for a float, ".0" kept on whole values
// (21.0, 29.7, 23.56), never with an exponent (100000.0). The one formatter for every size the
// program shows.
QString dimension_text(const Number& n);
QString dimension_text(double value_cm);   // a float, as above

struct Preset
{
    QString label_ar;
    Number width_cm;
    Number height_cm;
    bool orientation_locked = true;
    bool is_sheet = false;
    QString shape = "rectangular";   // "rectangular" or "cylindrical"

    // The record's text as read, empty for a record the program made. Saving writes the record
    // back unchanged when the known fields still hold the values read from it.
    std::string original_json;
};

// Ordered map from preset key to record, in file order.
class PresetMap
{
public:
    using Item = std::pair<QString, Preset>;
    const Preset* find(const QString& key) const;
    Preset* find(const QString& key);
    bool contains(const QString& key) const { return find(key) != nullptr; }
    const Preset& at(const QString& key) const;          // throws std::out_of_range
    void insert_or_assign(const QString& key, Preset p); // a new key is appended at the end
    bool erase(const QString& key);
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    QStringList keys() const;

private:
    std::vector<Item> items_;
    QHash<QString, std::size_t> index_;   // key -> position in items_, so loading stays linear
};

// Public, whatever the leading underscore suggests: it is this function's established name.
// Creates the user data folder and seeds presets.json from the template (or "{}"), under the
// store's lock, so programs starting together for the first time seed it once between them.
// Anything already at the name (a file, a link, even a broken one) is left for reading to judge.
// Throws VantorelError saying what failed: the folder, the template, the write.
void _init_user_data();

// How long a change waits for another program's change to the product list to end.
constexpr int PRESETS_LOCK_WAIT_MS = 10000;

// The product list's lock: held by whoever reads, changes and rewrites presets.json, so that
// two programs changing it at once (two command lines, the command line and the preset manager)
// take turns and neither loses the other's record. It is a file beside the store,
// presets.json.lock, locked through the system (released even when its holder is killed).
// Reading alone needs no lock: the store is only ever replaced whole, by a rename.
class PresetsLock
{
public:
    // Waits at most PRESETS_LOCK_WAIT_MS. Throws VantorelError naming the store when the lock
    // cannot be taken: another program held it throughout, or the lock file cannot be made.
    explicit PresetsLock(const QString& presets_path);
    ~PresetsLock();
    PresetsLock(const PresetsLock&) = delete;
    PresetsLock& operator=(const PresetsLock&) = delete;

private:
    std::unique_ptr<platform::FileLock> lock_;
};

// Reads presets.json afresh and appends missing standard sheets (a4, a3, a5) in memory; reading
// never writes (a read-only store stays readable), the sheets reach the file with the next save.
// Throws PresetsError naming the file and the problem for a file that cannot be read (a named
// pipe, a device, more than MAX_INPUT_FILE_BYTES), cannot be parsed, is not an object, or holds
// a record without a usable label_ar, width_cm or height_cm; such a file is never rewritten.
PresetMap load_presets();
PresetMap load_presets(const QString& path);

// Reads the store at path, applies change and rewrites it, all under its lock, and returns the
// list as saved. Every change to the store goes through here: a record another program added a
// moment ago is in the list change sees, and stays. A store that cannot be read as a preset list
// (damaged by an editor, a half-copied backup) is left for the operator to mend: PresetsError
// then, VantorelError for a lock or a write that fails; the file stays as it was either way.
PresetMap change_presets(const QString& path, const std::function<void(PresetMap&)>& change);

// Rewrites presets.json atomically (temporary file beside it, then rename).
void save_presets(const PresetMap& presets);
void save_presets(const PresetMap& presets, const QString& path);

// The presets file in its written form (two-space indent, UTF-8, no newline at the end).
std::string presets_to_json_text(const PresetMap& presets);
PresetMap presets_from_json_text(const std::string& text, const QString& path_for_errors);

// Sets a damaged presets file aside (renamed beside itself with a timestamp) and seeds a fresh
// copy from the template. Returns the new name of the damaged file.
QString set_aside_damaged_presets();

// The standard sheets every load guarantees, in order.
std::vector<std::pair<QString, Preset>> standard_sheets();

// Sheets (is_sheet) or products (not is_sheet), in file order.
std::vector<std::pair<QString, Preset>> sheet_presets(const PresetMap& presets);
std::vector<std::pair<QString, Preset>> product_presets(const PresetMap& presets);

}  // namespace vantorel
